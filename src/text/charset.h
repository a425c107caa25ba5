#pragma once
// GBK conversion at the edges: page bodies in, display texts and file names out.

#include <string>
#include <string_view>

#include "text/text.h"

namespace djfetch {

// UTF-8 body to GBK text. Never fails: invalid UTF-8 becomes a substitute, characters outside
// GBK become '?', the result ends at the first zero byte, a byte-order mark is kept.
Text Utf8ToGbk(std::string_view body);

// GBK text to UTF-8, for display and file names. Invalid GBK becomes U+FFFD.
std::string GbkToUtf8(std::string_view text);

// File-system paths inside the core are GB18030: it writes every GBK character with GBK's bytes
// and also covers the rest of Unicode, so a folder name in any script survives the trip. The
// euro sign keeps GBK's one byte 0x80 both ways (names are cut from GBK text). Both directions
// never fail; invalid input becomes '?' or U+FFFD as above.
Text Utf8ToGb18030(std::string_view path);
std::string Gb18030ToUtf8(std::string_view path);

}  // namespace djfetch
