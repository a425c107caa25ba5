#pragma once
// The keyboard's state as the X server has it, over the application's own connection. Made, it
// asks the server for detectable auto-repeat (XKB): a held key then repeats as presses alone,
// with no releases between them, so a release is always a real one, however late a screen
// reader passes it on. A server that refuses is asked, at each release, whether the key is
// still down. Elsewhere (Wayland, offscreen) it knows nothing and says no key is down.

#include "ui/main_window/keyboard_state.h"

namespace djfetch {

class X11KeyboardState : public KeyboardState {
public:
    X11KeyboardState();
    bool IsDown(quint32 nativeScanCode) const override;

private:
    bool repeatsArePressesAlone_ = false;
};

}  // namespace djfetch
