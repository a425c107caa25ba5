#pragma once
// File names made from track names, safe on the file systems a DJ copies to (FAT32 and exFAT
// sticks as well as ext4). Works in the file system's form (UTF-8): the limits are counted there.

#include <string>
#include <string_view>

namespace djfetch {

// The longest name FAT32, exFAT and ext4 all take: 255 bytes of UTF-8 and 255 UTF-16 units.
inline constexpr size_t kMaxFileNameBytes = 255;
inline constexpr size_t kMaxFileNameUnits = 255;

// `name` as a file name's stem: the characters the sticks refuse (\ / : * ? " < > |) become
// their full-width forms, control characters become blanks, leading and trailing dots and blanks
// go (no hidden file, nothing Windows drops), and a stem Windows keeps for a device (CON, NUL,
// COM1...) gets a "_". Invalid UTF-8 becomes U+FFFD. Empty when nothing is left.
std::string SafeFileStem(std::string_view name);

// The extension of `fileName` with its dot (".mp4"); empty when it has none, and for a name
// whose only dot leads it.
std::string FileExtensionOf(std::string_view fileName);

// `stem`, then `suffix` (" (2)"), then `extension`, the stem cut at a character's end so that the
// whole fits kMaxFileNameBytes and kMaxFileNameUnits; a cut stem loses the dots and blanks it
// then ends in. Empty when the stem is empty or nothing of it fits.
std::string FitFileName(std::string_view stem, std::string_view suffix, std::string_view extension);

// The `attempt`-th name for a track: 1 is the stem itself, 2 on add " (2)", " (3)"...
std::string NumberedFileName(std::string_view stem, std::string_view extension, int attempt);

}  // namespace djfetch
