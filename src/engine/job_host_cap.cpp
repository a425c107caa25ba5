// The job on a host that caps the connections it serves a client: a connection turned away
// while others are open tells the host's cap (every job of the engine shares it), Retry-After is
// honoured within bounds, waiting neighbour ranges join while there is no room for them, and no
// idle kept-alive connection holds one of the host's places.

#include <algorithm>

#include "engine/download_job.h"

namespace djfetch {
namespace {

// A host's Retry-After is honoured up to this: a longer one would hold the job past the time it
// may go without a byte.
constexpr auto kMaxRetryAfter = std::chrono::seconds(30);
// A range that found no room at its host looks again after this.
constexpr auto kRoomWait = std::chrono::milliseconds(100);

}  // namespace

HostRefusal DownloadJob::RefusalOf(RangeConnection& connection) const {
    HostRefusal refusal;
    // The ones the host counted beside it when it came (it still holds its own place).
    refusal.othersOpen = std::max(budget_.OpenAt(host_, connection.Started()) - 1, 0);
    curl_off_t seconds = 0;
    if (curl_easy_getinfo(connection.Easy(), CURLINFO_RETRY_AFTER, &seconds) == CURLE_OK &&
        seconds > 0) {
        refusal.retryAfter =
            std::min<Clock::duration>(std::chrono::seconds(seconds), kMaxRetryAfter);
    }
    return refusal;
}

bool DownloadJob::PutBackAtCap(ByteRange rest, int failures, const HostRefusal& refusal,
                               Clock::time_point now) {
    const auto at = now + refusal.retryAfter;
    if (refusal.othersOpen > 0) {
        // Turned away while others were open: the host's cap, not a failure of the range. The
        // range waits for room (or for the time the host named), beside its waiting neighbours.
        limit_.Refused(now);
        budget_.Refused(host_, refusal.othersOpen, refusal.retryAfter, now);
        plan_.Add(rest, failures, at);
        plan_.MergeNeighbours(std::max(at, now + kRoomWait));
        return true;
    }
    if (refusal.retryAfter > Clock::duration::zero()) {
        // A host busy for everyone that said when to come back: then, rather than at the
        // back-off's time.
        plan_.Add(rest, failures + 1, at);
        return true;
    }
    return false;
}

void DownloadJob::NoRoomAtHost(ByteRange range, int failures, Clock::time_point now) {
    plan_.Add(range, failures, now + kRoomWait);
    plan_.MergeNeighbours(now + kRoomWait);
}

void DownloadJob::FollowHostCap() {
    // A host that caps connections counts idle kept-alive ones too: on such a host each
    // connection closes when its answer ends, so the place goes to whichever job needs it.
    const bool capped = budget_.Cap(host_).has_value();
    settings_.openEnded = capped || readingOn_;
    settings_.keepAlive = !capped;
}

}  // namespace djfetch
