#pragma once
// UTF-8 literals for tests compiled with a GBK execution character set.

#include <string>

namespace djfetch {

inline std::string Utf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

}  // namespace djfetch
