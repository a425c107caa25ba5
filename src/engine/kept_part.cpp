/*
 * Turns a list of byte ranges into the sorted, non-overlapping form that KeptPart::missing holds.
 */
#include "engine/kept_part.h"

#include <algorithm>

namespace djfetch {

std::vector<ByteRange> JoinRanges(std::vector<ByteRange> ranges) {
    // Empty or inverted ranges go first, so they can never stretch a neighbour.
    std::erase_if(ranges, [](const ByteRange& range) { return range.Size() <= 0; });
    std::sort(ranges.begin(), ranges.end(),
              [](const ByteRange& a, const ByteRange& b) { return a.begin < b.begin; });
    std::vector<ByteRange> joined;
    for (const ByteRange& range : ranges) {
        // Touching ranges join too: {0,10} and {10,20} become {0,20}.
        if (!joined.empty() && range.begin <= joined.back().end) {
            joined.back().end = std::max(joined.back().end, range.end);
        } else {
            joined.push_back(range);
        }
    }
    return joined;
}

}  // namespace djfetch
