/*
 * Implements the shared byte-string helpers on std::string_view. They convert between the 1-based,
 * -1-for-missing positions callers use and the 0-based, npos offsets of the standard library.
 * Ignore-case comparison folds ASCII A–Z only, and every other byte compares exactly. FindFrom is
 * the one search core behind Find and ReplaceAll, so both agree on where an occurrence starts.
 */
#include "text/text_primitives.h"

#include <algorithm>
#include <cstddef>

namespace djfetch {

namespace {

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // The four-iterator std::equal returns false when the lengths differ, so callers need not
    // compare sizes first.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// 0-based offset of the first occurrence at or after `from`, or npos.
std::size_t FindFrom(std::string_view text, std::string_view pattern, std::size_t from,
                     bool ignoreCase) {
    if (!ignoreCase) {
        return text.find(pattern, from);
    }
    // Checked before scanning so that text.size() - from cannot wrap when `from` lies past the
    // end. Example: a 5-byte text, from 3 and a 4-byte pattern give 4 > 2, so npos at once.
    if (from > text.size() || pattern.size() > text.size() - from) {
        return std::string_view::npos;
    }
    for (std::size_t i = from; i + pattern.size() <= text.size(); ++i) {
        if (EqualsIgnoringAsciiCase(text.substr(i, pattern.size()), pattern)) {
            return i;
        }
    }
    return std::string_view::npos;
}

}  // namespace

bool StartsWith(std::string_view text, std::string_view prefix, bool ignoreCase) {
    if (text.size() < prefix.size()) {
        return false;
    }
    const std::string_view head = text.substr(0, prefix.size());
    return ignoreCase ? EqualsIgnoringAsciiCase(head, prefix) : head == prefix;
}

int Find(std::string_view text, std::string_view pattern, int start, bool ignoreCase) {
    // Start 1 becomes offset 0, and so do 0 and negative starts; a hit at offset 4 is returned as
    // 5.
    const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
    // An empty pattern is found only at a position inside the text.
    if (pattern.empty() && from >= text.size()) {
        return -1;
    }
    const std::size_t at = FindFrom(text, pattern, from, ignoreCase);
    return at == std::string_view::npos ? -1 : static_cast<int>(at) + 1;
}

Text ReplaceAll(std::string_view text, std::string_view pattern, std::string_view replacement,
                bool caseSensitive) {
    // An empty pattern would match at every offset without advancing, so the text comes back
    // unchanged.
    if (pattern.empty()) {
        return Text(text);
    }
    Text out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = FindFrom(text, pattern, from, !caseSensitive);
        if (at == std::string_view::npos) {
            break;
        }
        out.append(text.substr(from, at - from));
        out.append(replacement);
        // The search resumes after the replaced occurrence and always scans `text`, never `out`.
        // Overlaps and inserted replacements are therefore not replaced again: "aaa" with "aa" →
        // "X" gives "Xa".
        from = at + pattern.size();
    }
    out.append(text.substr(from));
    return out;
}

// A text that ends in its separator gives no final empty piece, so a cookie like "a=1;" does
// not leave a stray separator in merged cookie texts. An empty separator gives the whole text.
std::vector<Text> Split(std::string_view text, std::string_view separator) {
    std::vector<Text> pieces;
    if (text.empty()) {
        return pieces;
    }
    if (separator.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t at = text.find(separator, from);
        if (at == std::string_view::npos) {
            pieces.emplace_back(text.substr(from));
            break;
        }
        pieces.emplace_back(text.substr(from, at - from));
        // Adjacent separators leave an empty piece: "a;;b" split on ";" gives "a", "", "b".
        from = at + separator.size();
    }
    return pieces;
}

Text Left(std::string_view text, int n) {
    if (n <= 0) {
        return {};
    }
    return Text(text.substr(0, static_cast<std::size_t>(n)));
}

Text Right(std::string_view text, int n) {
    if (n <= 0) {
        return {};
    }
    // Clamped so that text.size() - count cannot underflow: Right("abc", 5) gives "abc".
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(n));
    return Text(text.substr(text.size() - count));
}

// A `start` below 1 counts as the first byte; a start beyond the text gives the empty text.
Text Middle(std::string_view text, int start, int n) {
    if (n <= 0) {
        return {};
    }
    const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
    if (from >= text.size()) {
        return {};
    }
    // substr clamps the count to what remains: Middle("abcdef", 5, 10) gives "ef".
    return Text(text.substr(from, static_cast<std::size_t>(n)));
}

Text Trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) {
        ++begin;
    }
    // This loop stops at `begin`, so an all-blank text trims to empty rather than crossing over.
    while (end > begin && IsBlank(text[end - 1])) {
        --end;
    }
    return Text(text.substr(begin, end - begin));
}

Text RemoveSpaces(std::string_view text) {
    Text out;
    out.reserve(text.size());
    for (char c : text) {
        if (!IsBlank(c)) {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace djfetch
