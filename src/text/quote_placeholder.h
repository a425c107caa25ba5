#pragma once
// The placeholder that stored patterns and markers use for a double quote: "#引号".

#include <string_view>

namespace djfetch {

// Spelled as GBK bytes so it is the same whatever the compiler's execution character set.
inline constexpr std::string_view kQuotePlaceholder = "#\xD2\xFD\xBA\xC5";

}  // namespace djfetch
