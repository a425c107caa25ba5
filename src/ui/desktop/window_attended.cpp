/*
 * Answers IsAttended from three QWidget states, and any one being false means the window is
 * unattended.
 */
#include "ui/desktop/window_attended.h"

#include <QWidget>

namespace djfetch {

bool IsAttended(const QWidget& window) {
    return window.isVisible() && !window.isMinimized() && window.isActiveWindow();
}

}  // namespace djfetch
