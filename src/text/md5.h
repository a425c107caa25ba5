#pragma once
// Hexadecimal digests over OpenSSL.

#include <optional>
#include <string_view>

#include "text/text.h"

namespace djfetch {

inline constexpr unsigned kAlgorithmMd5 = 0x8003;

// 2 × digestLength upper-case hex digits, or the empty text for an unknown algorithm or failure.
Text HashHex(std::string_view data, unsigned algorithmId, int digestLength);

// MD5 as 32 hex digits (lower case unless upperCase), or the middle 16 with shortForm.
Text Md5Hex(std::string_view data, std::optional<bool> upperCase = std::nullopt,
            std::optional<bool> shortForm = std::nullopt);

}  // namespace djfetch
