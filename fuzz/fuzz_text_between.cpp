// TextBetween and the primitives under it: the result is always a piece of the text that lies
// after the left marker.
#include <fuzzer/FuzzedDataProvider.h>


#include "fuzz_check.h"
#include "http/header_cookie.h"
#include "text/text_primitives.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string left = input.ConsumeRandomLengthString(16);
    const std::string right = input.ConsumeRandomLengthString(16);
    const bool giveStart = input.ConsumeBool();
    // The start may fall below 1 or past the end of the text, to reach the edge cases of Find and
    // Middle.
    const int start = input.ConsumeIntegralInRange<int>(-3, 300);
    const bool ignoreCase = input.ConsumeBool();
    const std::string text = input.ConsumeRemainingBytesAsString();

    const std::string between = djfetch::TextBetween(
        text, left, right, giveStart ? std::optional<int>(start) : std::nullopt, ignoreCase);
    if (!between.empty()) {
        // The piece must occur in the text from the same start, or from 1 when none was given,
        // matched case-sensitively.
        Check(djfetch::Find(text, between, giveStart ? start : 1, false) != -1);
    }

    const std::vector<djfetch::Text> pieces = djfetch::Split(text, right);
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        joined += pieces[i];
        // A separator goes between pieces, and after the last piece only while the join is still
        // shorter than the text, so the check holds whether or not Split keeps an empty final
        // piece after a trailing separator.
        if (i + 1 < pieces.size() || (!right.empty() && joined.size() < text.size())) {
            joined += right;
        }
    }
    Check(joined == text);

    const int at = djfetch::Find(text, left, start, ignoreCase);
    // Find returns a 1-based position, or -1 when the marker is absent.
    Check(at == -1 || (at >= 1 && static_cast<std::size_t>(at) <= text.size()));
    // These calls only have to return; their results are dropped.
    djfetch::Middle(text, start, static_cast<int>(right.size()));
    djfetch::HeaderName(text);
    djfetch::HeaderValue(text);
    return 0;
}
