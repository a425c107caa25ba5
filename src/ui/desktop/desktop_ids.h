#pragma once
// The names the desktop knows the program by: the installed desktop entry and its icon.

#include <QString>

namespace djfetch {

// The desktop entry is installed as <kDesktopId>.desktop; application.cpp hands the same id to
// Qt as the desktop file name.
inline constexpr QLatin1String kDesktopId("io.github.djfetch.djfetch");

// The Icon= key of that entry: the themed icon the package installs.
inline constexpr QLatin1String kIconName("djfetch");

}  // namespace djfetch
