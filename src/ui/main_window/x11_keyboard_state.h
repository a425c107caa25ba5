#pragma once
// The keyboard's state as the X server has it, asked over the application's own connection;
// elsewhere (Wayland, offscreen) it knows nothing and says no key is down.

#include "ui/main_window/keyboard_state.h"

namespace djfetch {

class X11KeyboardState : public KeyboardState {
public:
    bool IsDown(quint32 nativeScanCode) const override;
};

}  // namespace djfetch
