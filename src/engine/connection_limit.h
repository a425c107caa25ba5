#pragma once
// How many connections a job runs at once: up to the count asked for, bounded further only by
// the host's cap that every job shares (connection_budget.h). After a refusal the job opens
// nothing for a moment, so turned-away ranges come back one at a time, never as a burst.

#include <chrono>

namespace djfetch {

class ConnectionLimit {
public:
    using Clock = std::chrono::steady_clock;

    // The file's size is known: up to `most` connections.
    void Open(int most, Clock::time_point now);

    int Limit() const { return most_; }

    // The server once served as many connections of the job at once as were asked for: it does
    // not queue them behind a limit.
    bool ServedAllOnce() const { return peakServed_ >= most_; }

    // The server turned a connection away since Open: it limits connections.
    bool TurnedAwayOnce() const { return refusedOnce_; }

    // The server turned a connection away before answering it: no connection opens for a
    // short while.
    void Refused(Clock::time_point now);

    // `served` connections of the job are being served at once.
    void Served(int served);

    // Whether one more connection may open at `now` with `running` open: below the count asked
    // for and, once the server turned one away, not during the pause after the last refusal.
    bool MayOpen(int running, Clock::time_point now) const;

    // When the pause after the last refusal ends.
    Clock::time_point PausedUntil() const { return pausedUntil_; }

private:
    int most_ = 1;
    int peakServed_ = 0;
    bool refusedOnce_ = false;
    Clock::time_point pausedUntil_{};
};

}  // namespace djfetch
