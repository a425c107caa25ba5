#include "engine/connection_limit.h"

#include <algorithm>

namespace djfetch {
namespace {

// Clean transfer after which one more connection is tried, up to the count asked for.
constexpr auto kProbeEvery = std::chrono::seconds(3);
// After a refusal no connection opens for this long: turned-away ranges come back one at a time
// at a slow pace, never as a burst.
constexpr auto kPauseAfterRefusal = std::chrono::milliseconds(100);

}  // namespace

void ConnectionLimit::Open(int most, Clock::time_point now) {
    most_ = std::max(most, 1);
    limit_ = most_;
    peakServed_ = 0;
    refusedOnce_ = false;
    changed_ = now;
    pausedUntil_ = now;
}

void ConnectionLimit::StartAt(int allowed, Clock::time_point now) {
    limit_ = std::clamp(allowed, 1, most_);
    refusedOnce_ = true;
    changed_ = now;
}

void ConnectionLimit::Refused(int served, Clock::time_point now) {
    refusedOnce_ = true;
    changed_ = now;
    pausedUntil_ = now + kPauseAfterRefusal;
    limit_ = std::clamp(served, 1, limit_);
}

void ConnectionLimit::Served(int served) {
    peakServed_ = std::max(peakServed_, served);
    limit_ = std::clamp(served, limit_, most_);
}

bool ConnectionLimit::MayOpen(int running, Clock::time_point now) const {
    return running < limit_ && (!refusedOnce_ || now >= pausedUntil_);
}

void ConnectionLimit::Tick(Clock::time_point now) {
    if (limit_ < most_ && now - changed_ >= kProbeEvery) {
        ++limit_;
        changed_ = now;
    }
}

}  // namespace djfetch
