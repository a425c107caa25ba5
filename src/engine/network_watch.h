#pragma once
// Whether the machine's network is away, as all jobs of one engine see it together: a
// connection failed for want of a network, and no byte from any host arrived since. Jobs then
// wait for it instead of spending their retries, and go on once anything arrives again. It also
// carries the engine's clock and the seam through which tests decide a connection's outcome.

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "engine/engine_clock.h"

namespace djfetch {

// Asked before each connection's socket is opened: 0 lets it connect, an errno value makes the
// attempt fail as the system would have failed it (tests play a network that is away).
using SocketGate = std::function<int()>;

// How one connection attempt that reached nobody failed.
struct AttemptFailure {
    CURLcode code = CURLE_OK;
    int osError = 0;                  // errno of the failed connect, 0 when none
    bool connected = false;           // a TCP connection to the host (or proxy) was made
    bool answered = false;            // some byte of an answer arrived
    bool nameResolvedBefore = false;  // this host's name resolved earlier in the job
    bool heardSinceStart = false;     // some host delivered a byte since this attempt began
};

// True when the attempt failed because the machine has no network: no route, the network
// unreachable, a name that resolved before no longer resolving, or a connection attempt that
// went unanswered while no host answered anything. A refusal, or a host silent while others
// answer, is the host's own failure.
bool NetworkAwayFailure(const AttemptFailure& failure);

class NetworkWatch {
public:
    using Clock = EngineClock::Clock;

    // Empty seams: the steady clock, and every connection connects.
    explicit NetworkWatch(std::shared_ptr<const EngineClock> clock = nullptr, SocketGate gate = {});

    const EngineClock& Time() const { return *clock_; }
    const SocketGate& Gate() const { return gate_; }

    // Some host delivered bytes at `when`.
    void Heard(Clock::time_point when);
    // A connection failed at `when` for want of a network.
    void Lost(Clock::time_point when);

    // Lost, and nothing heard since.
    bool Away() const;
    Clock::time_point LastHeard() const;

private:
    static int64_t Ticks(Clock::time_point when) { return when.time_since_epoch().count(); }

    std::shared_ptr<const EngineClock> clock_;
    SocketGate gate_;
    std::atomic<int64_t> lastHeard_;
    std::atomic<int64_t> lostAt_;
};

}  // namespace djfetch
