#pragma once
// What assistive technology (a screen reader, through Qt's accessibility bridge) learns of the
// main window: a Chinese name for every control and how to use the list and the song-ID box from
// the keyboard. The status line speaks for itself (status_line.h).

class QAccessibleInterface;
class QObject;
class QString;
class QWidget;

namespace djfetch {

// The controls are found by their object names.
void NameControls(QWidget& window);

// An accessibility factory (QAccessible::installFactory, once before the window) for the roles
// Qt would not give: the frameless main window is a frame (Orca looks for the status bar inside
// the frame), the status line a status bar, its parts a label and a notification, and the
// downloads window's announcer a notification too.
QAccessibleInterface* AccessibleWithRole(const QString& className, QObject* object);

}  // namespace djfetch
