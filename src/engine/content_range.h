#pragma once
// Reading the Content-Range header of a ranged answer.

#include <cstdint>
#include <optional>
#include <string_view>

namespace djfetch {

struct ContentRange {
    int64_t first = -1;  // first byte of the body; -1 for "bytes */<total>" (416 answers)
    int64_t last = -1;   // last byte, inclusive
    int64_t total = -1;  // full size of the resource; -1 when the server wrote "*"
};

// Parses "bytes <first>-<last>/<total>" or "bytes */<total>"; nullopt when malformed or
// inconsistent (last before first, last beyond the total).
std::optional<ContentRange> ParseContentRange(std::string_view value);

}  // namespace djfetch
