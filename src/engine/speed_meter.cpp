#include "engine/speed_meter.h"

#include <algorithm>

namespace djfetch {
namespace {

constexpr auto kWindow = std::chrono::seconds(1);

}  // namespace

int64_t SpeedMeter::Sample(Clock::time_point now, int64_t bytes) {
    samples_.emplace_back(now, bytes);
    // Keep one sample at least a window old as the anchor, none older.
    while (samples_.size() > 2 && now - samples_[1].first >= kWindow) {
        samples_.pop_front();
    }
    const auto& [anchorTime, anchorBytes] = samples_.front();
    // Never over less than the window: early bursts (a few blocks written at once) would
    // read as a rate several times the real one.
    const auto elapsed = std::max<std::chrono::microseconds>(
        std::chrono::duration_cast<std::chrono::microseconds>(now - anchorTime), kWindow);
    if (bytes <= anchorBytes) {
        return 0;
    }
    const double bytesPerSecond =
        static_cast<double>(bytes - anchorBytes) * 1e6 / static_cast<double>(elapsed.count());
    return static_cast<int64_t>(bytesPerSecond * 250.0 / 1024.0);
}

}  // namespace djfetch
