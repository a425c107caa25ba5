#include "ui/main_window/x11_keyboard_state.h"

#include <xcb/xcb.h>
#include <QGuiApplication>
#include <cstdlib>
#include <memory>

namespace djfetch {

bool X11KeyboardState::IsDown(quint32 nativeScanCode) const {
    constexpr quint32 kKeyCodes = 256;  // the bits of the server's key map
    auto* x11 = qGuiApp == nullptr ? nullptr
                                   : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || nativeScanCode == 0 || nativeScanCode >= kKeyCodes) {
        return false;
    }
    xcb_connection_t* connection = x11->connection();
    const std::unique_ptr<xcb_query_keymap_reply_t, decltype(&std::free)> keymap(
        xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr), &std::free);
    return keymap != nullptr &&
           (keymap->keys[nativeScanCode / 8] & (1u << (nativeScanCode % 8))) != 0;
}

}  // namespace djfetch
