#pragma once
// Our own artwork, drawn in code: the window icon and the title bar's button images.

#include <QIcon>
#include <QImage>
#include <QList>
#include <QPixmap>

namespace djfetch {

enum class TitleButtonKind { Minimize, Close };
enum class ButtonLook { Normal, Hover, Pressed };

inline constexpr int kTitleButtonSize = 30;

// The twelve icon sizes, 16 to 256 pixels square.
QList<int> IconSizes();

// The window icon at one size: a record and a download arrow on a rounded square.
QImage IconImage(int size);

// Every size of IconImage in one icon.
QIcon WindowIcon();

// A 30 x 30 title bar button image, drawn for the title bar's colours.
QPixmap TitleButtonImage(TitleButtonKind kind, ButtonLook look);

// The player's transport glyphs, white on the dark player, `size` pixels square.
QPixmap PlayGlyph(int size);
QPixmap PauseGlyph(int size);
QPixmap VolumeGlyph(int size);

// The track list's mark for a track already in the download folder: a green tick, `size` pixels
// square.
QPixmap DownloadedMark(int size);

// The title bar's colours, shared by the bar and the images on it.
inline const QColor kTitleBarTop{214, 70, 128};
inline const QColor kTitleBarBottom{126, 52, 176};
inline const QColor kWindowBorder{110, 44, 160};
inline const QColor kWindowBackground{246, 243, 250};
// The frame around the control that has the keyboard focus.
inline const QColor kFocusFrame{214, 70, 128};

}  // namespace djfetch
