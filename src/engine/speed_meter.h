#pragma once
// The transfer rate, smoothed over about a second, as the figure the progress line divides by
// 250 to show kilobytes (KiB) per second.

#include <chrono>
#include <cstdint>
#include <deque>
#include <utility>

namespace djfetch {

class SpeedMeter {
public:
    using Clock = std::chrono::steady_clock;

    // Records the job's byte count at `now` (counts never go down) and returns the rate
    // figure: bytes per second times 250 / 1024.
    int64_t Sample(Clock::time_point now, int64_t bytes);

private:
    std::deque<std::pair<Clock::time_point, int64_t>> samples_;
};

}  // namespace djfetch
