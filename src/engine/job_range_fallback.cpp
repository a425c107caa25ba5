// The job on a server that will not serve some range of the file (416 inside the file, or
// ranges answered with other ranges): instead of failing, one connection reads on from where
// the file stands, writing only what is missing; if even that range is refused, it asks for
// the whole body and skips what is on disk. Every answer is still checked against the file's
// validators, so the saved file stays one version.

#include "engine/download_job.h"

namespace djfetch {

HeadVerdict DownloadJob::RangeRefused(const RangeConnection& connection, const ResponseHead& head) {
    if (head.status == 416 && head.contentRange && head.contentRange->total >= 0 &&
        head.contentRange->total != total_) {
        // The size the server names now is not the file's: another version.
        return {HeadVerdict::Kind::kFail, JobError::kSourceChanged};
    }
    const auto now = Clock::now();
    if (!readingOn_) {
        // One connection from here on: the ones served go on to their ends, the rest wait for
        // it, and it goes on from range to range of what is missing (CarryOn).
        readingOn_ = true;
        readingOnSince_ = now;
        limit_.Open(1, now);
    } else if (connection.Started() >= readingOnSince_) {
        if (settings_.noRange) {
            return {HeadVerdict::Kind::kFail, JobError::kBadResponse};  // not even the whole
        }
        settings_.noRange = true;  // the read-on range was refused too: the whole body
    }
    HeadVerdict again{HeadVerdict::Kind::kRetry, JobError::kBadResponse};
    again.blameless = true;
    return again;
}

ByteRange DownloadJob::ReadOnFrom(const RangeConnection& connection) {
    // The next missing range this answer still carries; what lies past its body stays waiting.
    std::optional<SegmentPlan::Pending> next = plan_.TakeFirstFrom(connection.End());
    if (!next) {
        return {};
    }
    const int64_t bodyEnd = connection.BodyEnd();
    if (next->range.begin >= bodyEnd) {
        plan_.Add(next->range, next->failures, next->notBefore);
        return {};
    }
    if (next->range.end > bodyEnd) {
        plan_.Add({bodyEnd, next->range.end}, next->failures, next->notBefore);
        next->range.end = bodyEnd;
    }
    return next->range;
}

}  // namespace djfetch
