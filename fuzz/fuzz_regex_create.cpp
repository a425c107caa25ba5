// RegexObject::Create on any pattern and subject: it returns, and every match it reports is
// the very piece of the GBK subject at the position it reports.
#include <fuzzer/FuzzedDataProvider.h>


#include "fuzz_check.h"
#include "text/regex_object.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const bool caseSensitive = input.ConsumeBool();
    const bool multiline = input.ConsumeBool();
    const bool global = input.ConsumeBool();
    const bool expandQuotes = input.ConsumeBool();
    const std::string pattern = input.ConsumeRandomLengthString(64);
    const std::string subject = input.ConsumeRemainingBytesAsString();
    // Positions and pieces are checked against the subject cut at its first zero byte, so no
    // reported match may lie past that byte.
    const std::string text = subject.substr(0, subject.find('\0'));

    djfetch::RegexObject regex;
    if (!regex.Create(pattern, subject, caseSensitive, multiline, global, expandQuotes)) {
        // A failed Create must leave no matches behind.
        Check(regex.MatchCount() == 0);
        return 0;
    }
    const int count = regex.MatchCount();
    // Without the global flag, at most one match may be reported.
    Check(global || count <= 1);
    // Match numbers run from 1 to MatchCount inclusive.
    for (int i = 1; i <= count; ++i) {
        int position = -1;
        const djfetch::Text match = regex.MatchText(i, &position);
        // A position equal to the text's size is allowed, for an empty match at the very end.
        Check(position >= 0 && static_cast<std::size_t>(position) <= text.size());
        Check(text.compare(static_cast<std::size_t>(position), match.size(), match) == 0);
        // Groups are numbered from 1, and each group's piece is held to the same rule as the whole
        // match.
        for (int group = 1; group <= regex.SubMatchCount(); ++group) {
            const djfetch::Text piece = regex.SubMatchText(i, group, &position);
            Check(position >= 0 && static_cast<std::size_t>(position) <= text.size());
            Check(text.compare(static_cast<std::size_t>(position), piece.size(), piece) == 0);
        }
    }
    // The replacement, with a group reference and $&, only has to return; its result is not
    // checked.
    regex.ReplaceMatches("<$1$&>");
    return 0;
}
