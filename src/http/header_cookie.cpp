/*
 * Parses header lines, cuts text between markers and merges cookie strings. MergeCookies ties the
 * rest together: it keeps every new pair, adds an old pair only when HasCookieNamed, through
 * CookieName, finds no kept pair of that name, drops pairs ending in "=deleted", joins with "; ",
 * and lets RemoveDuplicateItems, through IndexOfItem, drop repeated pairs.
 */
#include "http/header_cookie.h"

#include <cstddef>
#include <utility>

#include "text/quote_placeholder.h"
#include "text/text_primitives.h"

namespace djfetch {

namespace {

constexpr std::string_view kDeletedSuffix = "=deleted";
constexpr std::string_view kCookieSeparator = "; ";

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Every kQuotePlaceholder in a marker becomes a double quote before TextBetween searches for it.
Text ExpandQuotes(std::string_view marker) {
    return ReplaceAll(marker, kQuotePlaceholder, "\"");
}

}  // namespace

Text HeaderName(std::string_view line) {
    const int colon = Find(line, ":");
    return colon == -1 ? Text() : Trim(Left(line, colon - 1));
}

Text HeaderValue(std::string_view line) {
    const int colon = Find(line, ":");
    return colon == -1 ? Text() : Trim(Right(line, static_cast<int>(line.size()) - colon));
}

Text TextBetween(std::string_view text, std::string_view leftMarker, std::string_view rightMarker,
                 std::optional<int> start, std::optional<bool> ignoreCase) {
    const Text left = ExpandQuotes(leftMarker);
    const Text right = ExpandQuotes(rightMarker);
    const bool caseless = ignoreCase.value_or(false);
    int a = Find(text, left, start.value_or(1), caseless);
    if (a == -1) {
        return {};
    }
    // The right marker is looked for only after the whole left marker, so the two never overlap;
    // the text between them may be empty.
    a += static_cast<int>(left.size());
    const int b = Find(text, right, a, caseless);
    if (b == -1) {
        return {};
    }
    return Middle(text, a, b - a);
}

Text MergeCookies(Text& oldCookies, Text& newCookies) {
    oldCookies = RemoveSpaces(oldCookies);
    newCookies = RemoveSpaces(newCookies);

    const std::vector<Text> oldPairs = Split(oldCookies, ";");
    std::vector<Text> merged = Split(newCookies, ";");
    // `merged` grows inside the loop, so of several old pairs with one name only the first joins.
    for (const Text& pair : oldPairs) {
        if (!HasCookieNamed(merged, CookieName(pair))) {
            merged.push_back(pair);
        }
    }

    // Example: old "a=1; b=2" and new "b=3; c=deleted" give merged b=3, c=deleted, a=1 (b=2 loses
    // to b=3); c=deleted is left out here, so the result is "b=3; a=1". A new "=deleted" pair thus
    // also removes the old pair of that name.
    Text joined;
    for (const Text& pair : merged) {
        if (!EndsWith(pair, kDeletedSuffix)) {
            joined += pair;
            joined += kCookieSeparator;
        }
    }
    // Cuts the one trailing "; " the loop leaves after the last pair.
    joined =
        Left(joined, static_cast<int>(joined.size()) - static_cast<int>(kCookieSeparator.size()));
    // Pairs equal in name and value appear once, the first kept.
    oldCookies = RemoveDuplicateItems(joined, kCookieSeparator);
    return oldCookies;
}

Text CookieName(std::string_view pair) {
    const int equals = Find(pair, "=");
    return equals == -1 ? Trim(pair) : Trim(pair.substr(0, static_cast<std::size_t>(equals) - 1));
}

bool HasCookieNamed(const std::vector<Text>& pairs, std::string_view name) {
    for (const Text& pair : pairs) {
        if (CookieName(pair) == name) {
            return true;
        }
    }
    return false;
}

Text RemoveDuplicateItems(std::string_view text, std::string_view separator) {
    std::vector<Text> seen;
    Text out;
    for (Text& piece : Split(text, separator)) {
        if (IndexOfItem(seen, piece) == -1) {
            out += piece;
            out += separator;
            seen.push_back(std::move(piece));
        }
    }
    return Left(out, static_cast<int>(out.size()) - static_cast<int>(separator.size()));
}

int IndexOfItem(const std::vector<Text>& list, std::string_view text) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == text) {
            return static_cast<int>(i) + 1;
        }
    }
    return -1;
}

}  // namespace djfetch
