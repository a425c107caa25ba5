#pragma once
// Small text operations behind the web request: header lines, text between markers, cookies.

#include <optional>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace djfetch {

Text HeaderName(std::string_view line);   // trimmed text before the first colon, or empty
Text HeaderValue(std::string_view line);  // trimmed text after the first colon, or empty

// The text between the first left marker found from `start` and the first right marker after
// it; empty when either is missing. "#引号" in a marker stands for a double quote.
Text TextBetween(std::string_view text, std::string_view leftMarker, std::string_view rightMarker,
                 std::optional<int> start = std::nullopt,
                 std::optional<bool> ignoreCase = std::nullopt);

// Merges new cookie pairs over old ones. Both arguments come back without spaces; the first
// also receives the result, which is returned as well.
Text MergeCookies(Text& oldCookies, Text& newCookies);

Text CookieName(std::string_view pair);
bool HasCookieNamed(const std::vector<Text>& pairs, std::string_view name);
Text RemoveDuplicateItems(std::string_view text, std::string_view separator);
int IndexOfItem(const std::vector<Text>& list, std::string_view text);  // 1-based, or -1

}  // namespace djfetch
