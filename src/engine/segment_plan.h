#pragma once
// How a file of known size is cut into byte ranges, one per connection, and the ranges that
// wait for a connection (not started yet, or failed and waiting out their back-off).

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace djfetch {

struct ByteRange {
    int64_t begin = 0;  // first byte
    int64_t end = 0;    // one past the last byte
    int64_t Size() const { return end - begin; }
};

inline constexpr int kMaxConnections = 64;

// The connection count asked for, brought into 1..kMaxConnections.
int ClampConnectionCount(int32_t threadCount);

// Connections a file of `total` bytes gets: no more than asked for, and none with a range
// below `minSegment` bytes (so at least one).
int ConnectionCountFor(int64_t total, int32_t threadCount, int64_t minSegment);

// [0, total) in `count` contiguous ranges whose sizes differ by at most one byte.
std::vector<ByteRange> SplitEvenly(int64_t total, int count);

class SegmentPlan {
public:
    using Clock = std::chrono::steady_clock;

    struct Pending {
        ByteRange range;
        int failures = 0;  // failed attempts at this range so far
        Clock::time_point notBefore;
    };

    explicit SegmentPlan(int64_t minSegment);

    void Add(ByteRange range, int failures, Clock::time_point notBefore);

    // The lowest waiting range whose back-off is over at `now`.
    std::optional<Pending> TakeReady(Clock::time_point now);

    // The range from `begin` on when it waits out a back-off or a delay at `now` (or, with
    // `ready`, also when it is ready but has no connection yet): a connection already streaming
    // up to `begin` takes it instead of a new request.
    std::optional<Pending> TakeWaitingAt(int64_t begin, Clock::time_point now, bool ready);

    // The lowest waiting range from `begin` on (ready or not).
    std::optional<Pending> TakeFirstFrom(int64_t begin);

    // When the next waiting range becomes ready; nullopt when none waits.
    std::optional<Clock::time_point> NextReadyTime() const;

    bool Empty() const { return pending_.empty(); }
    const std::vector<Pending>& Waiting() const { return pending_; }

    // Waiting ranges that touch and may both start by `until` become one (its later start, its
    // higher failure count): at a host's cap fewer connections than ranges run, and one request
    // for the joined range (split again once more room opens) beats one per range.
    void MergeNeighbours(Clock::time_point until);

    // Where a free connection may split the unfetched rest [next, end) of a running range and
    // take the upper part: half of it, when both parts keep at least the minimum segment.
    std::optional<int64_t> StealPoint(int64_t next, int64_t end) const;

private:
    // The lowest waiting range that `eligible` accepts, taken out of the plan.
    std::optional<Pending> TakeLowest(const std::function<bool(const Pending&)>& eligible);

    int64_t minSegment_;
    std::vector<Pending> pending_;
};

}  // namespace djfetch
