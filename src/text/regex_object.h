#pragma once
// One pattern run once over one subject; matches and groups are then read by 1-based index.
// Texts are GBK; the engine works on UTF-8 internally.

#include <memory>
#include <optional>
#include <string_view>

#include "text/text.h"

namespace djfetch {

class RegexObject {
public:
    RegexObject();  // ComInit
    ~RegexObject();  // ComUninit
    RegexObject(const RegexObject&) = delete;
    RegexObject& operator=(const RegexObject&) = delete;

    // Defaults: caseSensitive false, multiline true, global true, expandQuotes false.
    // False when the pattern is rejected or a run hits the match or depth limit.
    bool Create(std::string_view pattern, std::string_view subject,
                std::optional<bool> caseSensitive = std::nullopt,
                std::optional<bool> multiline = std::nullopt,
                std::optional<bool> global = std::nullopt,
                std::optional<bool> expandQuotes = std::nullopt);

    Text GetPattern() const;
    Text ReplaceMatches(std::string_view replacement) const;
    int MatchCount() const;
    // `position` receives the 0-based byte offset of the returned text in the subject.
    Text MatchText(int matchIndex, int* position = nullptr) const;
    Text SubMatchText(int matchIndex, int groupIndex, int* position = nullptr) const;
    int SubMatchCount() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace djfetch
