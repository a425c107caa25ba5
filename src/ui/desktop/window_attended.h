#pragma once
// Whether the user is looking at a window: then a download's end shows in it and needs no
// notice on the desktop.

class QWidget;

namespace djfetch {

// Shown, not minimised, and the active window.
bool IsAttended(const QWidget& window);

}  // namespace djfetch
