#include "ui/main_window/sound_only_backend.h"

#include <gst/gst.h>
#include <QByteArray>
#include <QtGlobal>

namespace djfetch {

void LeaveOutVideoDeviceProviders() {
    if (qgetenv("QT_MEDIA_BACKEND") != "gstreamer" || !gst_init_check(nullptr, nullptr, nullptr)) {
        return;
    }
    // A device monitor takes only providers ranked above none, and reads the rank from the
    // registry, so no provider left out here is ever loaded.
    GList* providers = gst_device_provider_factory_list_get_device_providers(GST_RANK_NONE);
    for (GList* item = providers; item != nullptr; item = item->next) {
        auto* factory = static_cast<GstDeviceProviderFactory*>(item->data);
        const gchar* classes =
            gst_device_provider_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
        if (classes == nullptr || g_strstr_len(classes, -1, "Audio") == nullptr) {
            gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(factory), GST_RANK_NONE);
        }
    }
    gst_plugin_feature_list_free(providers);
}

}  // namespace djfetch
