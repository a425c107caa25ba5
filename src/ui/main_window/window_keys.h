#pragma once
// Keyboard use of the main window beside the mouse: the Tab order, Return and Ctrl+Return in the
// song-ID box, Return on the two buttons, and Ctrl+Q / Ctrl+W to close. Every key runs what its
// mouse twin runs, through the same control; the track list's own keys live in the list.

class QWidget;

namespace djfetch {

class HeldKeys;

// The controls are found by their object names. The window owns what this installs; the
// holds of the keys that press the buttons come back, to be told about the keyboard.
HeldKeys& InstallWindowKeys(QWidget& window);

}  // namespace djfetch
