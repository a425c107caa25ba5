#include "text/charset.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace djfetch {

namespace {

constexpr std::string_view kGbkSubstitute = "?";
constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kUtf8Euro = "\xE2\x82\xAC";         // U+20AC
constexpr char kGbkEuro = '\x80';  // GBK's one-byte euro sign; GB18030 writes it as A2 E3

class IconvDescriptor {
public:
    IconvDescriptor(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~IconvDescriptor() {
        if (valid()) {
            iconv_close(cd_);
        }
    }
    IconvDescriptor(const IconvDescriptor&) = delete;
    IconvDescriptor& operator=(const IconvDescriptor&) = delete;

    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// What to write for an input position iconv cannot convert, and how many bytes it covers.
struct Substitution {
    std::string_view replacement;
    std::size_t skip;
};

// Length of the UTF-8 sequence at the front of `input`: the whole character when it is well
// formed, otherwise its maximal ill-formed prefix (at least one byte).
std::size_t Utf8SequenceLength(std::string_view input) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(input[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        secondLow = lead == 0xE0 ? 0xA0 : 0x80;
        secondHigh = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        secondLow = lead == 0xF0 ? 0x90 : 0x80;
        secondHigh = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 1;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char low = i == 1 ? secondLow : 0x80;
        const unsigned char high = i == 1 ? secondHigh : 0xBF;
        if (i >= input.size() || byte(i) < low || byte(i) > high) {
            return i;
        }
    }
    return length;
}

constexpr std::size_t kShortAsciiGap = 32;

// End of the run of ASCII bytes that starts at `from`, eight bytes at a time where it can.
std::size_t AsciiRunEnd(std::string_view input, std::size_t from) {
    std::size_t i = from;
    while (i + 8 <= input.size()) {
        std::uint64_t word;
        std::memcpy(&word, input.data() + i, sizeof word);
        if ((word & 0x8080808080808080ULL) != 0) {
            break;
        }
        i += 8;
    }
    while (i < input.size() && static_cast<unsigned char>(input[i]) < 0x80) {
        ++i;
    }
    return i;
}

// Appends the conversion of `piece` to `out`; where iconv stops on a sequence it cannot
// convert, `substitute` decides what to write and how far to skip.
template <typename Substitute>
void ConvertPiece(const IconvDescriptor& cd, std::string_view piece, std::string& out,
                  Substitute substitute) {
    std::size_t written = out.size();
    // Room for the worst case: three output bytes for every input byte.
    out.resize(written + 3 * piece.size() + 4);
    char* in = const_cast<char*>(piece.data());
    std::size_t inLeft = piece.size();
    while (inLeft > 0) {
        char* outPtr = out.data() + written;
        std::size_t outLeft = out.size() - written;
        const std::size_t result = iconv(cd.get(), &in, &inLeft, &outPtr, &outLeft);
        written = out.size() - outLeft;
        if (result != static_cast<std::size_t>(-1)) {
            break;
        }
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ or EINVAL (a sequence cut off at the end): substitute and go on.
        const Substitution s = substitute(std::string_view(in, inLeft));
        if (out.size() - written < s.replacement.size()) {
            out.resize(out.size() * 2 + s.replacement.size());
        }
        std::copy(s.replacement.begin(), s.replacement.end(), out.begin() + written);
        written += s.replacement.size();
        in += s.skip;
        inLeft -= s.skip;
    }
    out.resize(written);
}

// Converts the whole input. ASCII is the same in UTF-8 and GBK, so runs of it are copied and
// only the runs in between go through iconv; `nonAsciiRunEnd` finds where such a run ends
// without cutting a character. Never fails.
template <typename RunEnd, typename Substitute>
std::string ConvertAll(const IconvDescriptor& cd, std::string_view input, std::size_t sizeHint,
                       RunEnd nonAsciiRunEnd, Substitute substitute) {
    if (!cd.valid()) {
        return {};
    }
    std::string out;
    out.reserve(sizeHint);
    std::size_t at = 0;
    while (at < input.size()) {
        const std::size_t asciiEnd = AsciiRunEnd(input, at);
        out.append(input.substr(at, asciiEnd - at));
        if (asciiEnd == input.size()) {
            break;
        }
        // Short ASCII gaps (a blank, a digit between Chinese words) go through iconv with their
        // neighbours: each iconv call costs more than converting a few bytes.
        at = std::min(nonAsciiRunEnd(input, asciiEnd), input.size());
        for (;;) {
            const std::size_t gapEnd = AsciiRunEnd(input, at);
            if (gapEnd == input.size() || gapEnd - at >= kShortAsciiGap) {
                break;
            }
            at = std::min(nonAsciiRunEnd(input, gapEnd), input.size());
        }
        ConvertPiece(cd, input.substr(asciiEnd, at - asciiEnd), out, substitute);
    }
    return out;
}

// In UTF-8 an ASCII byte never belongs to a longer character.
std::size_t Utf8NonAsciiRunEnd(std::string_view input, std::size_t from) {
    std::size_t i = from;
    while (i < input.size() && static_cast<unsigned char>(input[i]) >= 0x80) {
        ++i;
    }
    return i;
}

// In GBK the second byte of a character may be ASCII, so the run steps a character at a time:
// bytes 0x81 to 0xFE lead a two-byte character, 0x80 (the euro sign) and 0xFF stand alone.
std::size_t GbkNonAsciiRunEnd(std::string_view input, std::size_t from) {
    std::size_t i = from;
    while (i < input.size() && static_cast<unsigned char>(input[i]) >= 0x80) {
        const auto lead = static_cast<unsigned char>(input[i]);
        i += (lead >= 0x81 && lead <= 0xFE) ? 2 : 1;
    }
    return i;
}

// GB18030 adds four-byte characters to GBK: a lead byte followed by an ASCII digit.
std::size_t Gb18030NonAsciiRunEnd(std::string_view input, std::size_t from) {
    std::size_t i = from;
    while (i < input.size() && static_cast<unsigned char>(input[i]) >= 0x80) {
        const auto lead = static_cast<unsigned char>(input[i]);
        if (lead < 0x81 || lead > 0xFE) {
            i += 1;
        } else if (i + 1 < input.size() && input[i + 1] >= '0' && input[i + 1] <= '9') {
            i += 4;
        } else {
            i += 2;
        }
    }
    return i;
}

// UTF-8 to a Chinese charset. A zero byte only ever stands for itself in UTF-8, so cutting the
// input there equals cutting the output at its first zero. Invalid UTF-8 and characters the
// charset lacks (U+FFFD among them) both end up as '?'.
Text FromUtf8(std::string_view input, const char* charset) {
    input = input.substr(0, input.find('\0'));
    if (input.empty()) {
        return {};
    }
    const IconvDescriptor cd(charset, "UTF-8");
    return ConvertAll(cd, input, input.size(), Utf8NonAsciiRunEnd, [](std::string_view rest) {
        return Substitution{kGbkSubstitute, Utf8SequenceLength(rest)};
    });
}

// A Chinese charset to UTF-8, one U+FFFD per byte that is not valid there, so each such
// character stands for one byte; a lone 0x80 is the euro sign when `gbkEuro` is set.
// `runEnd` steps over the charset's multi-byte characters.
template <typename RunEnd>
std::string ToUtf8(std::string_view input, const char* charset, RunEnd runEnd, bool gbkEuro) {
    input = input.substr(0, input.find('\0'));
    if (input.empty()) {
        return {};
    }
    const IconvDescriptor cd("UTF-8", charset);
    return ConvertAll(cd, input, input.size() + input.size() / 2, runEnd,
                      [gbkEuro](std::string_view rest) {
                          const bool euro = gbkEuro && rest.front() == kGbkEuro;
                          return Substitution{euro ? kUtf8Euro : kUtf8Replacement, 1};
                      });
}

}  // namespace

Text Utf8ToGbk(std::string_view body) {
    return FromUtf8(body, "GBK");
}

std::string GbkToUtf8(std::string_view text) {
    return ToUtf8(text, "GBK", GbkNonAsciiRunEnd, true);
}

Text Utf8ToGb18030(std::string_view path) {
    // Path bytes meet names cut from GBK text, where the euro sign is the single byte 0x80: a
    // typed or shown euro sign goes out as that byte too, so both spell one file. A UTF-8
    // sequence is never part of another, so the sign can be split out before converting.
    path = path.substr(0, path.find('\0'));
    Text out;
    for (;;) {
        const size_t euro = path.find(kUtf8Euro);
        out += FromUtf8(path.substr(0, euro), "GB18030");
        if (euro == std::string_view::npos) {
            return out;
        }
        out += kGbkEuro;
        path.remove_prefix(euro + kUtf8Euro.size());
    }
}

std::string Gb18030ToUtf8(std::string_view path) {
    // GB18030 has no one-byte euro sign; a lone 0x80 in a path comes from GBK text.
    return ToUtf8(path, "GB18030", Gb18030NonAsciiRunEnd, true);
}

}  // namespace djfetch
