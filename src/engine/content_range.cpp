/*
 * The Content-Range value is parsed in steps. It trims blanks and line ends, matches the unit
 * without regard to case, and splits at the first slash. The total is read before the span so that
 * it can bound the span. Numbers go through ParseCount, which takes only plain digits that fit in
 * int64_t.
 */
#include "engine/content_range.h"

#include <charconv>

namespace djfetch {
namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// A whole non-negative decimal number, nothing else.
std::optional<int64_t> ParseCount(std::string_view text) {
    // from_chars would accept a leading minus, so any first character other than a digit is
    // refused, as in "-5" or "+5".
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Refuses trailing text such as "12a", and values too large for int64_t (result_out_of_range).
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<ContentRange> ParseContentRange(std::string_view value) {
    value = Trim(value);
    // The space belongs to the unit: after trimming, "bytes" alone is shorter than this and
    // refused, and a tab in its place does not match.
    constexpr std::string_view kUnit = "bytes ";
    if (value.size() < kUnit.size()) {
        return std::nullopt;
    }
    for (size_t i = 0; i < kUnit.size(); ++i) {
        char c = value[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != kUnit[i]) {
            return std::nullopt;
        }
    }
    // Extra spaces after the unit are allowed.
    value = Trim(value.substr(kUnit.size()));
    size_t slash = value.find('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view span = value.substr(0, slash);
    std::string_view totalText = value.substr(slash + 1);

    ContentRange range;
    // A total of "*" leaves total at -1.
    if (totalText != "*") {
        auto total = ParseCount(totalText);
        if (!total) {
            return std::nullopt;
        }
        range.total = *total;
    }
    if (span == "*") {
        if (range.total < 0) {
            return std::nullopt;
        }
        return range;
    }
    size_t dash = span.find('-');
    if (dash == std::string_view::npos) {
        return std::nullopt;
    }
    auto first = ParseCount(span.substr(0, dash));
    auto last = ParseCount(span.substr(dash + 1));
    // "bytes 0-99/100" gives 0, 99, 100, while "bytes 0-100/100" is refused since 100 is not below
    // the total. With a "*" total, only last < first refuses.
    if (!first || !last || *last < *first || (range.total >= 0 && *last >= range.total)) {
        return std::nullopt;
    }
    range.first = *first;
    range.last = *last;
    return range;
}

}  // namespace djfetch
