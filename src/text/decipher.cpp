#include "text/decipher.h"

#include <algorithm>
#include <cstddef>

#include "text/md5.h"

namespace djfetch {

namespace {

// Every enciphered byte is combined with this by exclusive or; only its low eight bits (0xA7)
// count.
constexpr unsigned kMixingConstant = 0x51A7;

// The check is nine characters of the key's upper-case MD5 text, from this 0-based offset.
constexpr std::size_t kCheckOffset = 11;
constexpr std::size_t kCheckLength = 9;

Text KeyCheck(std::string_view key) {
    Text digest = Md5Hex(key);
    if (digest.size() < kCheckOffset + kCheckLength) {
        return {};
    }
    Text check = digest.substr(kCheckOffset, kCheckLength);
    std::transform(check.begin(), check.end(), check.begin(),
                   [](char c) { return (c >= 'a' && c <= 'f') ? static_cast<char>(c - 32) : c; });
    return check;
}

// Value of a hex digit, either case; anything else counts as 0.
unsigned char HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned char>(c - '0');
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<unsigned char>(c - 'A' + 10);
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<unsigned char>(c - 'a' + 10);
    }
    return 0;
}

}  // namespace

Text DecipherText(std::string_view enciphered, std::string_view key,
                  const std::function<void()>& afterEachByte) {
    if (enciphered.size() < kCheckLength) {
        return {};
    }
    const std::string_view check = enciphered.substr(enciphered.size() - kCheckLength);
    const Text expected = KeyCheck(key);
    if (expected.empty() || check != expected) {
        return {};
    }
    const std::string_view body = enciphered.substr(0, enciphered.size() - kCheckLength);
    Text plain;
    plain.reserve(body.size() / 2 + 1);
    for (std::size_t i = 0; i < body.size(); i += 2) {
        // A single character left over at the end is a byte of its own.
        unsigned value = HexDigitValue(body[i]);
        if (i + 1 < body.size()) {
            value = value * 16 + HexDigitValue(body[i + 1]);
        }
        plain.push_back(static_cast<char>((value ^ kMixingConstant) & 0xFF));
        if (afterEachByte) {
            afterEachByte();
        }
    }
    return TextFromBytes(plain);
}

Text EncipherText(std::string_view plain, std::string_view key) {
    const Text check = KeyCheck(key);
    if (check.empty()) {
        return {};
    }
    static constexpr char kDigits[] = "0123456789ABCDEF";
    Text out;
    for (unsigned char c : TextFromBytes(plain)) {
        const unsigned mixed = (c ^ kMixingConstant) & 0xFF;
        out.push_back(kDigits[mixed >> 4]);
        out.push_back(kDigits[mixed & 0x0F]);
    }
    return out + check;
}

}  // namespace djfetch
