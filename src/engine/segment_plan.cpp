/*
 * Sizes a download and splits it into byte ranges, and keeps the ranges that wait for a connection
 * in an unsorted vector that each taker scans in full. Ranges enter through Add and leave through
 * TakeReady, TakeWaitingAt or TakeFirstFrom. MergeNeighbours sorts and joins them, and StealPoint
 * halves the rest of a running range for a free connection.
 */
#include "engine/segment_plan.h"

#include <algorithm>

namespace djfetch {

int ClampConnectionCount(int32_t threadCount) {
    return std::clamp<int32_t>(threadCount, 1, kMaxConnections);
}

// Example: total 10 MiB, minSegment 1 MiB, threadCount 16 gives bySize 10 and a result of 10. A
// total below minSegment gives 1, and a minSegment of zero or less counts as 1.
int ConnectionCountFor(int64_t total, int32_t threadCount, int64_t minSegment) {
    const int64_t bySize = std::max<int64_t>(1, total / std::max<int64_t>(1, minSegment));
    return static_cast<int>(std::min<int64_t>(ClampConnectionCount(threadCount), bySize));
}

// Example: total 10, count 3 gives base 3 and extra 1, so the ranges are [0,4), [4,7), [7,10).
// With count above total, the ranges at the tail are empty.
std::vector<ByteRange> SplitEvenly(int64_t total, int count) {
    std::vector<ByteRange> ranges;
    count = std::max(count, 1);
    const int64_t base = total / count;
    const int64_t extra = total % count;
    int64_t begin = 0;
    for (int i = 0; i < count; ++i) {
        const int64_t size = base + (i < extra ? 1 : 0);
        ranges.push_back({begin, begin + size});
        begin += size;
    }
    return ranges;
}

// A floor of 1 keeps StealPoint from splitting off an empty half.
SegmentPlan::SegmentPlan(int64_t minSegment) : minSegment_(std::max<int64_t>(1, minSegment)) {}

void SegmentPlan::Add(ByteRange range, int failures, Clock::time_point notBefore) {
    // Empty or inverted ranges are dropped, so every waiting range has bytes left.
    if (range.Size() > 0) {
        pending_.push_back({range, failures, notBefore});
    }
}

std::optional<SegmentPlan::Pending> SegmentPlan::TakeReady(Clock::time_point now) {
    return TakeLowest([&](const Pending& pending) { return pending.notBefore <= now; });
}

std::optional<SegmentPlan::Pending> SegmentPlan::TakeWaitingAt(int64_t begin, Clock::time_point now,
                                                               bool ready) {
    auto it = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& pending) {
        // Without `ready`, only a range still inside its back-off matches; with it, any range
        // starting at `begin` does. The first match in vector order is taken.
        return pending.range.begin == begin && (ready || pending.notBefore > now);
    });
    if (it == pending_.end()) {
        return std::nullopt;
    }
    Pending taken = *it;
    pending_.erase(it);
    return taken;
}

std::optional<SegmentPlan::Pending> SegmentPlan::TakeFirstFrom(int64_t begin) {
    return TakeLowest([&](const Pending& pending) { return pending.range.begin >= begin; });
}

std::optional<SegmentPlan::Pending> SegmentPlan::TakeLowest(
    const std::function<bool(const Pending&)>& eligible) {
    auto best = pending_.end();
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        // Strict < keeps the earlier entry when two share a begin.
        if (eligible(*it) && (best == pending_.end() || it->range.begin < best->range.begin)) {
            best = it;
        }
    }
    if (best == pending_.end()) {
        return std::nullopt;
    }
    Pending taken = *best;
    pending_.erase(best);
    return taken;
}

std::optional<SegmentPlan::Clock::time_point> SegmentPlan::NextReadyTime() const {
    std::optional<Clock::time_point> next;
    for (const Pending& pending : pending_) {
        if (!next || pending.notBefore < *next) {
            next = pending.notBefore;
        }
    }
    return next;
}

void SegmentPlan::MergeNeighbours(Clock::time_point until) {
    std::sort(pending_.begin(), pending_.end(),
              [](const Pending& a, const Pending& b) { return a.range.begin < b.range.begin; });
    std::vector<Pending> merged;
    for (const Pending& pending : pending_) {
        if (!merged.empty()) {
            Pending& last = merged.back();
            // Only ranges that touch exactly are joined. Example: [0,100) with 1 failure and
            // [100,200) with 0 become [0,200) with 1 failure, which waits for the later of the two
            // notBefore times.
            if (last.range.end == pending.range.begin && last.notBefore <= until &&
                pending.notBefore <= until) {
                last.range.end = pending.range.end;
                last.failures = std::max(last.failures, pending.failures);
                last.notBefore = std::max(last.notBefore, pending.notBefore);
                continue;
            }
        }
        merged.push_back(pending);
    }
    pending_ = std::move(merged);
}

std::optional<int64_t> SegmentPlan::StealPoint(int64_t next, int64_t end) const {
    const int64_t rest = end - next;
    // Example: rest 10 MiB with minSegment 4 MiB splits at next + 5 MiB; with minSegment 6 MiB
    // nothing is split. For an odd rest the upper part gets the extra byte, so checking the lower
    // half covers both.
    if (rest / 2 < minSegment_) {
        return std::nullopt;
    }
    return next + rest / 2;
}

}  // namespace djfetch
