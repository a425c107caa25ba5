#pragma once
// A held key acts once. X repeats a held key, and the auto-repeat flag Qt sets on the repeats is
// not to be trusted: X's first repeat can come without it, and a screen reader that passes keys
// on loses it. So a press of a key that is still down on the same target is dropped until that
// key's release, whatever the flag says.

#include <QtGlobal>
#include <vector>

class QKeyEvent;

namespace djfetch {

class HeldKeys {
public:
    // True when the press is to act: `key` is not down on `target` yet. It is down from now on.
    // `target` tells apart what the key acts on (a row, a box).
    bool Press(const QKeyEvent& event, quintptr target);
    // A release ends the hold of its key, unless it is one half of an auto-repeat pair.
    void Release(const QKeyEvent& event);
    // The releases go elsewhere once the focus has left: every hold ends.
    void Forget() { down_.clear(); }

private:
    struct Down {
        int key;
        quintptr target;
    };
    std::vector<Down> down_;
};

}  // namespace djfetch
