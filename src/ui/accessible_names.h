#pragma once
// What assistive technology (a screen reader, through Qt's accessibility bridge) learns of the
// main window: a Chinese name for every control and how to use the list and the song-ID box from
// the keyboard. The status line speaks for itself (status_line.h).

class QWidget;

namespace djfetch {

// The controls are found by their object names.
void NameControls(QWidget& window);

}  // namespace djfetch
