#pragma once
// The two string kinds every module passes around: GBK text and raw bytes.

#include <string>
#include <string_view>

namespace djfetch {

// A GBK byte string that ends at its first zero byte. Absent and empty are the same value.
using Text = std::string;

// Any bytes, zeros allowed: response bodies, digest input.
using ByteString = std::string;

// The text a byte string stands for: everything before its first zero byte.
inline Text TextFromBytes(std::string_view bytes) {
    return Text(bytes.substr(0, bytes.find('\0')));
}

}  // namespace djfetch
