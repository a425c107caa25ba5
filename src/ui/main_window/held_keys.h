#pragma once
// A held key acts once. X repeats a held key as a release and a press with the same timestamp,
// and Qt flags the pair as a repeat only when both are already queued: when the window keeps
// up, the pairs come unflagged, and a screen reader that passes keys on sends copies without
// flag and time. So a release while X still holds the key down is no release, and a press is a
// repeat when it carries the timestamp of its key's last release, or while the key is still
// down on the same target, whatever the flag says.

#include <QtGlobal>
#include <vector>

class QKeyEvent;

namespace djfetch {

class KeyboardState;

class HeldKeys {
public:
    // Where to ask whether a released key is still down (nothing asked when null); it must
    // outlive this.
    void SetKeyboard(const KeyboardState* keyboard) { keyboard_ = keyboard; }

    // True when the press is to act: `key` is not down on `target` yet and the press is no
    // half of a repeat pair. It is down from now on. `target` tells apart what the key acts on
    // (a row, a box).
    bool Press(const QKeyEvent& event, quintptr target);
    // A release ends the hold of its key, unless it is flagged as one half of a repeat pair or
    // the key is still down; a press at its timestamp takes the hold up again.
    void Release(const QKeyEvent& event);
    // The releases go elsewhere once the focus has left: every hold ends.
    void Forget();

private:
    struct Down {
        int key;
        quintptr target;
    };
    struct Up {
        int key;
        ulong timestamp;
    };
    const KeyboardState* keyboard_ = nullptr;
    std::vector<Down> down_;
    std::vector<Up> released_;  // each key's last unflagged release
};

}  // namespace djfetch
