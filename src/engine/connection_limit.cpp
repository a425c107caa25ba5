#include "engine/connection_limit.h"

#include <algorithm>

namespace djfetch {
namespace {

// After a refusal no connection opens for this long: turned-away ranges come back one at a time
// at a slow pace, never as a burst.
constexpr auto kPauseAfterRefusal = std::chrono::milliseconds(100);

}  // namespace

void ConnectionLimit::Open(int most, Clock::time_point now) {
    most_ = std::max(most, 1);
    peakServed_ = 0;
    refusedOnce_ = false;
    pausedUntil_ = now;
}

void ConnectionLimit::Refused(Clock::time_point now) {
    refusedOnce_ = true;
    pausedUntil_ = now + kPauseAfterRefusal;
}

void ConnectionLimit::Served(int served) {
    peakServed_ = std::max(peakServed_, served);
}

bool ConnectionLimit::MayOpen(int running, Clock::time_point now) const {
    return running < most_ && (!refusedOnce_ || now >= pausedUntil_);
}

}  // namespace djfetch
