#include "text/regex_object.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "text/charset.h"
#include "text/com_init.h"
#include "text/quote_placeholder.h"
#include "text/regex_run.h"
#include "text/text_primitives.h"

namespace djfetch {

namespace {

// Bytes the UTF-8 range [from, to) of a converted GBK subject took in that subject. GBK is
// one byte for ASCII and for the euro sign (0x80), two for every other character; each byte
// that was not valid GBK became one U+FFFD.
std::size_t GbkLength(std::string_view utf8, std::size_t from, std::size_t to) {
    std::size_t bytes = 0;
    std::size_t i = from;
    while (i < to) {
        // Runs of ASCII, the bulk of any page, eight bytes at a time.
        if (i + 8 <= to) {
            std::uint64_t word;
            std::memcpy(&word, utf8.data() + i, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                bytes += 8;
                i += 8;
                continue;
            }
        }
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            bytes += 1;
            i += 1;
            continue;
        }
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        const std::string_view character = utf8.substr(i, length);
        bytes += (character == "\xE2\x82\xAC" || character == "\xEF\xBF\xBD") ? 1 : 2;
        i += length;
    }
    return bytes;
}

// A substring that is empty, rather than throwing, when `from` lies beyond the text.
Text Slice(const Text& text, std::size_t from, std::size_t count = Text::npos) {
    return from <= text.size() ? text.substr(from, count) : Text();
}

}  // namespace

struct RegexObject::State {
    bool hasEngine = false;
    Text pattern;             // after placeholder expansion
    Text subject;             // GBK, as given (up to its first zero byte)
    std::string subjectUtf8;  // what the engine ran on
    std::optional<RegexRun> run;
    std::vector<std::size_t> gbkStarts;  // per match: byte offset of its start in `subject`

    bool HasMatch(int matchIndex) const {
        return run && matchIndex >= 1 && static_cast<std::size_t>(matchIndex) <= run->MatchCount();
    }

    std::size_t GbkOffset(std::size_t match, std::size_t utf8Offset) const {
        const std::size_t matchStart = run->Start(match, 0);
        if (utf8Offset >= matchStart) {
            return gbkStarts[match] + GbkLength(subjectUtf8, matchStart, utf8Offset);
        }
        return GbkLength(subjectUtf8, 0, utf8Offset);  // a group inside a lookbehind
    }

    // The GBK text of one group (0 = the whole match) and its byte offset in `subject`.
    Text Piece(std::size_t match, int group, int* position) const {
        const std::size_t start = run->Start(match, group);
        if (start == RegexRun::kUnset) {
            if (position != nullptr) {
                *position = static_cast<int>(gbkStarts[match]);
            }
            return {};
        }
        const std::size_t gbkStart = GbkOffset(match, start);
        const std::size_t gbkLength = GbkLength(subjectUtf8, start, run->End(match, group));
        if (position != nullptr) {
            *position = static_cast<int>(gbkStart);
        }
        return Slice(subject, gbkStart, gbkLength);
    }

    // Group 0 is the whole match; indexes outside the run give the empty text and position -1.
    Text Read(int matchIndex, int group, int* position) const {
        if (!HasMatch(matchIndex) || group < 0 || group > run->groupCount) {
            if (position != nullptr) {
                *position = -1;
            }
            return {};
        }
        return Piece(static_cast<std::size_t>(matchIndex) - 1, group, position);
    }

    // Replacement text for one match, with $$, $&, $`, $' and $n / $nn expanded.
    Text Expand(std::string_view replacement, std::size_t match) const;
};

Text RegexObject::State::Expand(std::string_view replacement, std::size_t match) const {
    Text out;
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    for (std::size_t i = 0; i < replacement.size(); ++i) {
        const char c = replacement[i];
        if (c != '$' || i + 1 >= replacement.size()) {
            out.push_back(c);
            continue;
        }
        const char next = replacement[i + 1];
        if (next == '$') {
            out.push_back('$');
            ++i;
        } else if (next == '&') {
            out += Piece(match, 0, nullptr);
            ++i;
        } else if (next == '`') {
            out += Slice(subject, 0, gbkStarts[match]);
            ++i;
        } else if (next == '\'') {
            out += Slice(subject, gbkStarts[match] + Piece(match, 0, nullptr).size());
            ++i;
        } else if (isDigit(next)) {
            // Two digits when they name a group, else one; a number naming no group is literal.
            int group = next - '0';
            std::size_t used = 1;
            if (i + 2 < replacement.size() && isDigit(replacement[i + 2])) {
                const int twoDigits = group * 10 + (replacement[i + 2] - '0');
                if (twoDigits >= 1 && twoDigits <= run->groupCount) {
                    group = twoDigits;
                    used = 2;
                }
            }
            if (group >= 1 && group <= run->groupCount) {
                out += Piece(match, group, nullptr);
                i += used;
            } else {
                out.push_back(c);
            }
        } else {
            out.push_back(c);
        }
    }
    return out;
}

RegexObject::RegexObject() : state_(std::make_unique<State>()) {
    ComInit();
}

RegexObject::~RegexObject() {
    state_.reset();
    ComUninit();
}

bool RegexObject::Create(std::string_view pattern, std::string_view subject,
                         std::optional<bool> caseSensitive, std::optional<bool> multiline,
                         std::optional<bool> global, std::optional<bool> expandQuotes) {
    *state_ = State();
    State& s = *state_;
    s.hasEngine = true;
    const Text patternText = TextFromBytes(pattern);
    s.pattern = expandQuotes.value_or(false) ? ReplaceAll(patternText, kQuotePlaceholder, "\"")
                                             : patternText;
    s.subject = TextFromBytes(subject);
    s.subjectUtf8 = GbkToUtf8(s.subject);

    RegexOptions options;
    options.caseSensitive = caseSensitive.value_or(false);
    options.multiline = multiline.value_or(true);
    options.global = global.value_or(true);
    s.run = RunRegex(GbkToUtf8(s.pattern), s.subjectUtf8, options);
    if (!s.run) {
        return false;
    }
    // Match starts never decrease, so each offset continues from the one before.
    const std::size_t count = s.run->MatchCount();
    s.gbkStarts.resize(count);
    std::size_t utf8At = 0;
    std::size_t gbkAt = 0;
    for (std::size_t m = 0; m < count; ++m) {
        const std::size_t start = s.run->Start(m, 0);
        if (start < utf8At) {
            utf8At = 0;
            gbkAt = 0;
        }
        gbkAt += GbkLength(s.subjectUtf8, utf8At, start);
        utf8At = start;
        s.gbkStarts[m] = gbkAt;
    }
    return true;
}

Text RegexObject::GetPattern() const {
    return state_->hasEngine ? state_->pattern : Text();
}

Text RegexObject::ReplaceMatches(std::string_view replacement) const {
    const State& s = *state_;
    if (!s.run) {
        return {};
    }
    const Text replacementText = TextFromBytes(replacement);
    Text out;
    std::size_t copied = 0;
    for (std::size_t m = 0; m < s.run->MatchCount(); ++m) {
        const std::size_t start = s.gbkStarts[m];
        if (start < copied || start > s.subject.size()) {
            continue;
        }
        out.append(s.subject, copied, start - copied);
        out += s.Expand(replacementText, m);
        copied = start + s.Piece(m, 0, nullptr).size();
    }
    out.append(s.subject, copied);
    return out;
}

int RegexObject::MatchCount() const {
    return state_->run ? static_cast<int>(state_->run->MatchCount()) : 0;
}

Text RegexObject::MatchText(int matchIndex, int* position) const {
    return state_->Read(matchIndex, 0, position);
}

Text RegexObject::SubMatchText(int matchIndex, int groupIndex, int* position) const {
    // Groups count from 1; 0 would be the whole match.
    return state_->Read(matchIndex, groupIndex < 1 ? -1 : groupIndex, position);
}

int RegexObject::SubMatchCount() const {
    const State& s = *state_;
    return s.run && s.run->MatchCount() > 0 ? s.run->groupCount : 0;
}

}  // namespace djfetch
