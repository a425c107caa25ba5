#pragma once
// The byte-string primitives every module shares, with fixed edge behaviour:
// 1-based positions, -1 for not found, ASCII-only ignore-case.

#include <string_view>
#include <vector>

#include "text/text.h"

namespace djfetch {

// 1-based position of the first occurrence at or after `start` (below 1 = the first byte), or -1.
// An empty pattern is found at `start` when that lies within the text.
int Find(std::string_view text, std::string_view pattern, int start = 1, bool ignoreCase = false);

// Every occurrence, left to right, replaced; an empty replacement deletes.
Text ReplaceAll(std::string_view text, std::string_view pattern, std::string_view replacement,
                bool caseSensitive = true);

// The pieces between separators; adjacent separators give an empty piece; an empty text gives none.
std::vector<Text> Split(std::string_view text, std::string_view separator);

Text Left(std::string_view text, int n);               // n <= 0: empty; beyond: whole text
Text Right(std::string_view text, int n);              // n <= 0: empty; beyond: whole text
Text Middle(std::string_view text, int start, int n);  // n bytes from 1-based `start`

// Whether the text begins with the prefix; ignoreCase folds ASCII letters only.
bool StartsWith(std::string_view text, std::string_view prefix, bool ignoreCase = false);

Text Trim(std::string_view text);          // leading and trailing ASCII blanks and tabs
Text RemoveSpaces(std::string_view text);  // every ASCII blank and tab

}  // namespace djfetch
