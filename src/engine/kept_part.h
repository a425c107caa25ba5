#pragma once
// What a failed job leaves for 重试 in the same run: its part file, and which bytes of it are
// still missing, with the validators of the version they belong to.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/segment_plan.h"

namespace djfetch {

struct KeptPart {
    std::filesystem::path partFile;
    int64_t total = 0;               // the file's size
    std::string etag;                // empty: none was sent
    std::string lastModified;        // empty: none was sent
    std::vector<ByteRange> missing;  // in order, not touching one another
    int64_t Kept() const {
        int64_t missingBytes = 0;
        for (const ByteRange& range : missing) {
            missingBytes += range.Size();
        }
        return total - missingBytes;
    }
};

// `ranges` sorted and joined where they overlap or touch; empty ones left out.
std::vector<ByteRange> JoinRanges(std::vector<ByteRange> ranges);

}  // namespace djfetch
