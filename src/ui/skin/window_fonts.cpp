/*
 * This file registers fallback Song faces for the Chinese family name and for SimSun, and builds
 * the 12-pixel font that uses them.
 */
#include "ui/skin/window_fonts.h"

#include <QStringList>

namespace djfetch {

void InstallFontSubstitutions() {
    const QStringList songFaces = {"AR PL UMing CN", "AR PL UMing TW", "Noto Serif CJK SC"};
    QFont::insertSubstitutions(kSongFamily, songFaces);
    QFont::insertSubstitutions("SimSun", songFaces);
}

QFont SongFont() {
    QFont font(kSongFamily);
    font.setPixelSize(12);
    return font;
}

}  // namespace djfetch
