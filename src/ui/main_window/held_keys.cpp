#include "ui/main_window/held_keys.h"

#include <QKeyEvent>
#include <algorithm>

#include "ui/main_window/keyboard_state.h"

namespace djfetch {

bool HeldKeys::Press(const QKeyEvent& event, quintptr target) {
    const int key = event.key();
    const bool held = std::any_of(down_.begin(), down_.end(), [&](const Down& down) {
        return down.key == key && down.target == target;
    });
    if (held) {
        return false;
    }
    // X gives both halves of a repeat the same time; 0 is no time at all (a synthetic event).
    const bool repeatPair = event.timestamp() != 0 &&
                            std::any_of(released_.begin(), released_.end(), [&](const Up& up) {
                                return up.key == key && up.timestamp == event.timestamp();
                            });
    down_.push_back({key, target});
    // A flagged repeat of a press that went elsewhere (say, before the focus came) acts neither.
    return !repeatPair && !event.isAutoRepeat();
}

void HeldKeys::Release(const QKeyEvent& event) {
    if (event.isAutoRepeat()) {
        return;
    }
    // Where X repeats a held key as release and press pairs, it is asked as the release is
    // handled: a copy passed on by a screen reader comes a little late, but a held key is still
    // down then, and a released one is up.
    if (keyboard_ != nullptr && keyboard_->IsDown(event.nativeScanCode())) {
        return;
    }
    const int key = event.key();
    std::erase_if(down_, [key](const Down& down) { return down.key == key; });
    std::erase_if(released_, [key](const Up& up) { return up.key == key; });
    released_.push_back({key, event.timestamp()});
}

void HeldKeys::Forget() {
    down_.clear();
    released_.clear();
}

}  // namespace djfetch
