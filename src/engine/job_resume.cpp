// Going on from a part file an earlier attempt of the same download kept: the first answer
// decides whether its bytes are of the version the server has now.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "engine/download_job.h"

namespace djfetch {
namespace {

std::string_view Opaque(std::string_view etag) {
    return etag.substr(0, 2) == "W/" ? etag.substr(2) : etag;
}

// The same version as far as the answer can tell: its ETag when both have one, else its date
// when both have one; the size was compared before.
bool SameVersion(const KeptPart& kept, const ResponseHead& head) {
    if (!kept.etag.empty() && !head.etag.empty()) {
        return Opaque(kept.etag) == Opaque(head.etag);
    }
    if (!kept.etag.empty() || !head.etag.empty()) {
        return false;  // one names its version, the other does not: not to be trusted
    }
    return kept.lastModified == head.lastModified;
}

// The missing ranges cut until there are `count` pieces (or none is worth cutting), so that the
// connections share them from the start.
std::vector<ByteRange> Pieces(std::vector<ByteRange> ranges, int count, int64_t minSegment) {
    while (static_cast<int>(ranges.size()) < count) {
        auto largest = std::max_element(ranges.begin(), ranges.end(),
                                        [](auto& a, auto& b) { return a.Size() < b.Size(); });
        if (largest->Size() < 2 * minSegment) {
            break;
        }
        const ByteRange whole = *largest;
        const int64_t middle = whole.begin + whole.Size() / 2;
        *largest = {whole.begin, middle};
        ranges.insert(largest + 1, {middle, whole.end});
    }
    return ranges;
}

}  // namespace

HeadVerdict DownloadJob::JudgeResumed(RangeConnection& connection, const ResponseHead& head) {
    const KeptPart kept = std::move(*resume_);
    resume_.reset();
    const std::optional<ContentRange>& range = head.contentRange;
    const bool same =
        head.status == 206 && range && range->first == connection.Begin() &&
        range->last == kept.total - 1 && range->total == kept.total &&
        (head.contentLength < 0 || head.contentLength == range->last - range->first + 1) &&
        SameVersion(kept, head);
    if (!same) {
        // Another version (or a server that no longer serves this range): the kept bytes go,
        // and the job begins again from byte 0 without counting it as a start over.
        startingAfresh_ = true;
        return {HeadVerdict::Kind::kFail, JobError::kSourceChanged};
    }
    mode_ = Mode::kRanged;
    total_ = kept.total;
    etag_ = head.etag.empty() ? kept.etag : head.etag;
    lastModified_ = head.lastModified.empty() ? kept.lastModified : head.lastModified;
    progress_.totalBytes.store(total_);
    progress_.receivedBytes.store(kept.Kept());
    const auto now = Now();
    limit_.Open(ConnectionCountFor(total_ - kept.Kept(), threadCount_, minSegment_), now);
    // A capped host's cap bounds the first pieces, as for a download from its start.
    const int cap = budget_.Cap(host_).value_or(limit_.Limit());
    const std::vector<ByteRange> pieces =
        Pieces(kept.missing, std::min(cap, limit_.Limit()), minSegment_);
    connection.SetEnd(pieces.front().end);
    for (size_t i = 1; i < pieces.size(); ++i) {
        plan_.Add(pieces[i], 0, now);
    }
    return {HeadVerdict::Kind::kAccept, JobError::kNone, range->first, range->last + 1};
}

}  // namespace djfetch
