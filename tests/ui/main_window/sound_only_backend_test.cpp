// The media backend, loaded as the player loads it, leaves every provider of video devices
// unloaded (the Vulkan one starts every Vulkan driver, and LLVM with the software one), while
// the audio ones stay in the device monitors.

#include <gst/gst.h>
#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QtTest>
#include <vector>

#include "ui/main_window/sound_only_backend.h"
#include "ui_test_main.h"

namespace djfetch {

class SoundOnlyBackendTest : public QObject {
    Q_OBJECT

private slots:
    void videoDeviceProvidersStayUnloaded() {
        QCOMPARE(qgetenv("QT_MEDIA_BACKEND"), QByteArray("gstreamer"));
        LeaveOutVideoDeviceProviders();
        // As the player starts: the backend comes up with its device monitor.
        QMediaDevices::defaultAudioOutput();
        QMediaPlayer player;
        QAudioOutput output;
        player.setAudioOutput(&output);

        GList* providers = gst_device_provider_factory_list_get_device_providers(GST_RANK_NONE);
        std::vector<QByteArray> videoPlugins;
        int audioInMonitors = 0;
        int audioProviders = 0;
        for (GList* item = providers; item != nullptr; item = item->next) {
            auto* factory = static_cast<GstDeviceProviderFactory*>(item->data);
            const QByteArray classes =
                gst_device_provider_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
            if (classes.contains("Audio")) {
                ++audioProviders;
                audioInMonitors +=
                    gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(factory)) > GST_RANK_NONE;
            } else {
                videoPlugins.emplace_back(
                    gst_plugin_feature_get_plugin_name(GST_PLUGIN_FEATURE(factory)));
            }
        }
        gst_plugin_feature_list_free(providers);
        if (videoPlugins.empty()) {
            QSKIP("no provider of video devices installed (gstreamer1.0-plugins-good has one)");
        }
        for (const QByteArray& name : videoPlugins) {
            GstPlugin* plugin = gst_registry_find_plugin(gst_registry_get(), name.constData());
            QVERIFY(plugin != nullptr);
            const bool loaded = gst_plugin_is_loaded(plugin);
            gst_object_unref(plugin);
            QVERIFY2(!loaded, name.constData());
        }
        QCOMPARE(audioInMonitors, audioProviders);
    }
};

}  // namespace djfetch

DJFETCH_UI_TEST_MAIN(djfetch::SoundOnlyBackendTest)
#include "sound_only_backend_test.moc"
