#pragma once
// What the display server says of the keyboard right now. A screen reader passes each key event
// on as a copy without its time and its repeat flag, so only the server can tell a held key's
// repeat from a real release: while it still holds the key down, a release is half a repeat.

#include <QtGlobal>

namespace djfetch {

class KeyboardState {
public:
    virtual ~KeyboardState() = default;
    // Whether the key with this native scan code (an X key code) is down now; false when the
    // server cannot say.
    virtual bool IsDown(quint32 nativeScanCode) const = 0;
};

}  // namespace djfetch
