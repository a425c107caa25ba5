#include "ui/main_window/held_keys.h"

#include <QKeyEvent>
#include <algorithm>

namespace djfetch {

bool HeldKeys::Press(const QKeyEvent& event, quintptr target) {
    const int key = event.key();
    const bool held = std::any_of(down_.begin(), down_.end(), [&](const Down& down) {
        return down.key == key && down.target == target;
    });
    if (held) {
        return false;
    }
    down_.push_back({key, target});
    // A flagged repeat of a press that went elsewhere (say, before the focus came) acts neither.
    return !event.isAutoRepeat();
}

void HeldKeys::Release(const QKeyEvent& event) {
    if (event.isAutoRepeat()) {
        return;
    }
    const int key = event.key();
    std::erase_if(down_, [key](const Down& down) { return down.key == key; });
}

}  // namespace djfetch
