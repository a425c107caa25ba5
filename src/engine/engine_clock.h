#pragma once
// The clock every timer of the engine reads. Tests replace it to play a process that was
// stopped (a laptop asleep) without stopping it.

#include <chrono>

namespace djfetch {

class EngineClock {
public:
    using Clock = std::chrono::steady_clock;
    virtual ~EngineClock() = default;
    virtual Clock::time_point Now() const = 0;
};

class SteadyEngineClock : public EngineClock {
public:
    Clock::time_point Now() const override { return Clock::now(); }
};

}  // namespace djfetch
