#pragma once
// What assistive technology (a screen reader, through Qt's accessibility bridge) learns of the
// main window: a Chinese name for every control, how to use the list and the song-ID box from
// the keyboard, and the status line's text as it changes.

class QLabel;
class QWidget;

namespace djfetch {

// The controls are found by their object names.
void NameControls(QWidget& window);

// Call after every text written to the status line: its name stays 状态, the text becomes its
// description, and the change goes out, also when the same line is written again.
void AnnounceStatusLine(QLabel& status);

}  // namespace djfetch
