#include "text/plain_name.h"

#include <charconv>
#include <cstdint>
#include <utility>

namespace djfetch {

namespace {

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A '<' opens a tag only when a name, a closing slash or a declaration follows it: "a < b"
// in a title stays text.
bool OpensTag(std::string_view text, size_t at) {
    if (at + 1 >= text.size()) {
        return false;
    }
    const char next = text[at + 1];
    return IsAsciiLetter(next) || next == '/' || next == '!';
}

constexpr std::pair<std::string_view, std::string_view> kNamedReferences[] = {
    {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "},
};

void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Appends the character `reference` (what stands between '&' and ';') stands for; false, with
// nothing appended, when it is unknown.
bool Decode(std::string_view reference, std::string& out) {
    if (!reference.empty() && reference.front() == '#') {
        const bool hex = reference.size() > 1 && (reference[1] == 'x' || reference[1] == 'X');
        const std::string_view digits = reference.substr(hex ? 2 : 1);
        uint32_t code = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
        // Control characters and surrogates would show as boxes or break the string.
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
            code < 0x20 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        AppendUtf8(out, code);
        return true;
    }
    for (const auto& [name, character] : kNamedReferences) {
        if (reference == name) {
            out += character;
            return true;
        }
    }
    return false;
}

// References are short; a lone '&' in a name is followed by anything but one.
constexpr size_t kLongestReference = 10;

}  // namespace

std::string PlainTrackName(std::string_view marked) {
    if (marked.find_first_of("<&") == std::string_view::npos) {
        return std::string(marked);
    }
    std::string plain;
    plain.reserve(marked.size());
    size_t at = 0;
    while (at < marked.size()) {
        const char c = marked[at];
        if (c == '<' && OpensTag(marked, at)) {
            const size_t end = marked.find('>', at);
            if (end != std::string_view::npos) {
                at = end + 1;
                continue;
            }
        } else if (c == '&') {
            const size_t end = marked.find(';', at);
            if (end != std::string_view::npos && end > at + 1 && end - at <= kLongestReference &&
                Decode(marked.substr(at + 1, end - at - 1), plain)) {
                at = end + 1;
                continue;
            }
        }
        plain += c;
        ++at;
    }
    return plain;
}

}  // namespace djfetch
