/*
 * Turns a track's listed name into a file name that fits the sticks' limits. NextCharacter decodes
 * the UTF-8 one character at a time and replaces bad bytes with U+FFFD. SafeFileStem passes each
 * character through StandIn, re-encodes it with AppendUtf8, trims the ends and guards device
 * stems. FitFileName counts the suffix and extension first, then grows the stem one character at a
 * time until either limit would be passed. NumberedFileName only builds the " (n)" suffix before
 * handing off to FitFileName.
 */
#include "download/track_file_name.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace djfetch {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one character at `at`, moving past it; an invalid sequence is one byte of U+FFFD.
char32_t NextCharacter(std::string_view text, size_t& at) {
    // Bytes are read as unsigned so the comparisons with 0x80 and above hold whether or not char
    // is signed.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    char32_t value = 0;
    // The smallest value a sequence of this length may carry; anything below it is an overlong
    // form, such as C0 80 decoding to 0.
    char32_t least = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        // A stray continuation byte (80 to BF) matches none of the lead patterns and lands here,
        // so it becomes one U+FFFD.
        ++at;
        return kReplacement;
    }
    // Only the lead byte is consumed when the sequence is cut off, so each following byte is
    // decoded on its own.
    if (at + length > text.size()) {
        ++at;
        return kReplacement;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            ++at;
            return kReplacement;
        }
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    // Rejects overlong forms, values past U+10FFFF and surrogates; for example, ED A0 80 decodes
    // to 0xD800 and is refused.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++at;
        return kReplacement;
    }
    at += length;
    return value;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The visible stand-in for a character a stick refuses; the character itself otherwise.
char32_t StandIn(char32_t c) {
    switch (c) {
        case U'\\':
            return U'＼';
        case U'/':
            return U'／';
        case U':':
            return U'：';
        case U'*':
            return U'＊';
        case U'?':
            return U'？';
        case U'"':
            return U'＂';
        case U'<':
            return U'＜';
        case U'>':
            return U'＞';
        case U'|':
            return U'｜';
        default:
            break;
    }
    // C0, DEL and C1: invisible in a file manager, refused by FAT.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
        return U' ';
    }
    return c;
}

bool DropsAtEnds(char c) {
    return c == '.' || c == ' ';
}

std::string_view TrimDotsAndBlanks(std::string_view text) {
    while (!text.empty() && DropsAtEnds(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && DropsAtEnds(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Windows opens the device, not the file, for these stems, whatever the extension.
bool IsDeviceName(std::string_view stem) {
    static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
    std::string upper(stem);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // The stem is upper-cased first, so "nul" and "Con" match as well.
    if (std::find(kPlain.begin(), kPlain.end(), upper) != kPlain.end()) {
        return true;
    }
    // "LPT3" and "com9" match, but "COM0" and the five-character "COM10" do not.
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
           upper[3] >= '1' && upper[3] <= '9';
}

size_t Utf16Units(std::string_view text) {
    size_t units = 0;
    for (size_t at = 0; at < text.size();) {
        // Characters from U+10000 up take a surrogate pair, so two units.
        units += NextCharacter(text, at) >= 0x10000 ? 2 : 1;
    }
    return units;
}

}  // namespace

std::string SafeFileStem(std::string_view name) {
    std::string safe;
    safe.reserve(name.size());
    for (size_t at = 0; at < name.size();) {
        AppendUtf8(safe, StandIn(NextCharacter(name, at)));
    }
    // Trimming comes after substitution, so a name made only of control characters turns into
    // blanks and then into nothing.
    std::string stem(TrimDotsAndBlanks(safe));
    // The check runs on the trimmed stem, so " nul." becomes "nul_".
    if (IsDeviceName(stem)) {
        stem += '_';
    }
    return stem;
}

std::string FileExtensionOf(std::string_view fileName) {
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return std::string();
    }
    return std::string(fileName.substr(dot));
}

std::string FitFileName(std::string_view stem, std::string_view suffix,
                        std::string_view extension) {
    const size_t tailBytes = suffix.size() + extension.size();
    const size_t tailUnits = Utf16Units(suffix) + Utf16Units(extension);
    // When the tail alone reaches a limit, no stem character could fit beside it.
    if (tailBytes >= kMaxFileNameBytes || tailUnits >= kMaxFileNameUnits) {
        return std::string();
    }
    size_t bytes = 0;
    size_t units = tailUnits;
    size_t at = 0;
    while (at < stem.size()) {
        size_t next = at;
        const size_t width = NextCharacter(stem, next) >= 0x10000 ? 2 : 1;
        // `next` is the stem's byte length including this character. For example, with ".mp3" and
        // a 300-byte ASCII stem, the loop stops after 251 bytes, because 252 + 4 > 255.
        if (next + tailBytes > kMaxFileNameBytes || units + width > kMaxFileNameUnits) {
            break;
        }
        units += width;
        bytes = next;
        at = next;
    }
    std::string_view kept = stem.substr(0, bytes);
    // Only a cut stem is trimmed; an uncut one is kept exactly as given.
    if (bytes < stem.size()) {
        while (!kept.empty() && DropsAtEnds(kept.back())) {
            kept.remove_suffix(1);
        }
    }
    if (kept.empty()) {
        return std::string();
    }
    return std::string(kept) + std::string(suffix) + std::string(extension);
}

std::string NumberedFileName(std::string_view stem, std::string_view extension, int attempt) {
    // Any attempt of 1 or less gets no suffix, and 2 gives " (2)".
    const std::string suffix = attempt <= 1 ? std::string() : " (" + std::to_string(attempt) + ")";
    return FitFileName(stem, suffix, extension);
}

}  // namespace djfetch
