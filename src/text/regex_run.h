#pragma once
// One PCRE2 run of a pattern over a UTF-8 subject, with the matching rules of the track-list
// parser's engine: `.` never matches a line feed, `^`/`$` see line feeds only in multiline mode,
// an empty match moves the next search on by one character. Work per search is bounded.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace djfetch {

struct RegexOptions {
    bool caseSensitive = false;
    bool multiline = true;
    bool global = true;
};

// Bounds that keep a hostile pattern or page from freezing the program. A search that reaches
// one fails the whole run.
inline constexpr unsigned kRegexMatchLimit = 10'000'000;
inline constexpr unsigned kRegexDepthLimit = 250'000;
inline constexpr unsigned kRegexHeapLimitKib = 128 * 1024;
inline constexpr std::size_t kRegexJitStackMax = 8 * 1024 * 1024;

// Byte offsets into the subject, per match: start and end of the whole match, then of each
// group (kUnset for a group that took no part).
struct RegexRun {
    static constexpr std::size_t kUnset = static_cast<std::size_t>(-1);

    int groupCount = 0;
    std::vector<std::size_t> offsets;

    std::size_t SlotsPerMatch() const { return 2 * (static_cast<std::size_t>(groupCount) + 1); }
    std::size_t MatchCount() const { return offsets.size() / SlotsPerMatch(); }
    std::size_t Start(std::size_t match, int group) const {
        return offsets[match * SlotsPerMatch() + 2 * static_cast<std::size_t>(group)];
    }
    std::size_t End(std::size_t match, int group) const {
        return offsets[match * SlotsPerMatch() + 2 * static_cast<std::size_t>(group) + 1];
    }
};

// Empty when the pattern is rejected or a search hits a limit.
std::optional<RegexRun> RunRegex(std::string_view patternUtf8, std::string_view subjectUtf8,
                                 const RegexOptions& options);

}  // namespace djfetch
