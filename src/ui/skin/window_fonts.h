#pragma once
// The window's font: 宋体 at 12 pixels, resolved on Linux to an installed CJK Song face.

#include <QFont>

namespace djfetch {

inline constexpr char kSongFamily[] = "宋体";

// Maps 宋体 (and SimSun) to the Song faces of fonts-arphic-uming. Call once the application
// object exists.
void InstallFontSubstitutions();

// 宋体 at 12 pixels: the skinned labels, buttons, the two short edit boxes and the title.
QFont SongFont();

}  // namespace djfetch
