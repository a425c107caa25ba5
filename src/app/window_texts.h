#pragma once
// The window's two stored texts, the title and the caption of 标签EX5. They are kept
// enciphered with a short key each and deciphered when the window is created.

#include <string_view>

namespace djfetch {

struct EncipheredText {
    std::string_view enciphered;  // upper-case hex body followed by the key's nine-digit check
    std::string_view key;         // three decimal digits
};

extern const EncipheredText kWindowTitleText;
extern const EncipheredText kCaptionText;

}  // namespace djfetch
