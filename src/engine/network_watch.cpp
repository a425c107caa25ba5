#include "engine/network_watch.h"

#include <cerrno>
#include <limits>

namespace djfetch {

bool NetworkAwayFailure(const AttemptFailure& failure) {
    if (failure.answered) {
        return false;
    }
    switch (failure.code) {
        case CURLE_COULDNT_CONNECT:
            return failure.osError == ENETUNREACH || failure.osError == EHOSTUNREACH ||
                   failure.osError == ENETDOWN || failure.osError == EADDRNOTAVAIL;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            // A name that never resolved may be mistyped; one that did has lost its resolver.
            return failure.nameResolvedBefore;
        case CURLE_OPERATION_TIMEDOUT:
            // Packets dropped on the way: the host never completed the connection, and no
            // other host was heard from meanwhile either.
            return !failure.connected && !failure.heardSinceStart;
        default:
            return false;
    }
}

NetworkWatch::NetworkWatch(std::shared_ptr<const EngineClock> clock, SocketGate gate)
    : clock_(clock ? std::move(clock) : std::make_shared<SteadyEngineClock>()),
      gate_(std::move(gate)),
      lastHeard_(std::numeric_limits<int64_t>::min()),
      lostAt_(std::numeric_limits<int64_t>::min()) {}

void NetworkWatch::Heard(Clock::time_point when) {
    const int64_t ticks = Ticks(when);
    int64_t seen = lastHeard_.load();
    while (seen < ticks && !lastHeard_.compare_exchange_weak(seen, ticks)) {
    }
}

void NetworkWatch::Lost(Clock::time_point when) {
    const int64_t ticks = Ticks(when);
    int64_t seen = lostAt_.load();
    while (seen < ticks && !lostAt_.compare_exchange_weak(seen, ticks)) {
    }
}

bool NetworkWatch::Away() const {
    return lostAt_.load() > lastHeard_.load();
}

NetworkWatch::Clock::time_point NetworkWatch::LastHeard() const {
    return Clock::time_point(Clock::duration(lastHeard_.load()));
}

}  // namespace djfetch
