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

}  // namespace djfetch
