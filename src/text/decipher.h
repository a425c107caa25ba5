#pragma once
// The stored texts of the window (title, caption) are kept enciphered with a short key.

#include <functional>
#include <string_view>

#include "text/text.h"

namespace djfetch {

// The plain text, or empty when the nine-character check does not belong to the key.
// `afterEachByte` runs after every decoded byte (the window processes pending events there).
Text DecipherText(std::string_view enciphered, std::string_view key,
                  const std::function<void()>& afterEachByte = {});

// The inverse: upper-case hex body followed by the key's check.
Text EncipherText(std::string_view plain, std::string_view key);

}  // namespace djfetch
