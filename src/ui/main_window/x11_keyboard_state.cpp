#include "ui/main_window/x11_keyboard_state.h"

#include <QGuiApplication>
#include <cstdlib>
#include <memory>

// After Qt's headers: Xlib's macros (KeyPress, None, Bool) would clash with Qt's names.
#include <X11/XKBlib.h>
#include <xcb/xcb.h>

namespace djfetch {

namespace {

QNativeInterface::QX11Application* X11() {
    return qGuiApp == nullptr ? nullptr
                              : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
}

}  // namespace

X11KeyboardState::X11KeyboardState() {
    QNativeInterface::QX11Application* x11 = X11();
    if (x11 == nullptr || x11->display() == nullptr) {
        return;
    }
    Bool supported = False;
    repeatsArePressesAlone_ =
        XkbSetDetectableAutoRepeat(x11->display(), True, &supported) == True && supported == True;
}

bool X11KeyboardState::IsDown(quint32 nativeScanCode) const {
    constexpr quint32 kKeyCodes = 256;  // the bits of the server's key map
    QNativeInterface::QX11Application* x11 = X11();
    // With repeats as presses alone, a release is a release; asking would only misread a key
    // pressed again before a late copy of its release arrives.
    if (repeatsArePressesAlone_ || x11 == nullptr || nativeScanCode == 0 ||
        nativeScanCode >= kKeyCodes) {
        return false;
    }
    xcb_connection_t* connection = x11->connection();
    const std::unique_ptr<xcb_query_keymap_reply_t, decltype(&std::free)> keymap(
        xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr), &std::free);
    return keymap != nullptr &&
           (keymap->keys[nativeScanCode / 8] & (1u << (nativeScanCode % 8))) != 0;
}

}  // namespace djfetch
