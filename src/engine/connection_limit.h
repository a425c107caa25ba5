#pragma once
// How many connections a job runs at once against a server that may allow fewer than asked for:
// learnt from the connections it turns away and the ones it serves, and tried upwards now and
// then, one connection at a time.

#include <chrono>

namespace djfetch {

class ConnectionLimit {
public:
    using Clock = std::chrono::steady_clock;

    // The file's size is known: up to `most` connections, all of them allowed for now.
    void Open(int most, Clock::time_point now);

    // A job on a host known to turn connections away: it starts at the `allowed` learnt
    // before (never above the most), as if turned away at `now`, and tries upward from there.
    void StartAt(int allowed, Clock::time_point now);

    int Limit() const { return limit_; }

    // The server once served as many connections of the job at once as were asked for: it does
    // not queue them behind a limit.
    bool ServedAllOnce() const { return peakServed_ >= most_; }

    // The server turned a connection away since Open: it limits connections.
    bool TurnedAwayOnce() const { return refusedOnce_; }

    // The server turned a connection away before answering it while it served `served` others
    // of the job (counting those that ended a moment ago: the server may not have let go of
    // them yet). It allows that many, never more than believed so far and never below 1; no
    // connection opens for a short while after.
    void Refused(int served, Clock::time_point now);

    // `served` connections of the job are being served at once: the server allows at least that.
    void Served(int served);

    // Whether one more connection may open at `now` with `running` open: below the limit and,
    // once the server turned one away, not during the pause after the last refusal. Places of
    // served connections that ended are filled again even while another waits for its answer
    // (the server may be waiting on their kept-alive connections); past those served, the limit
    // grows by one attempt at a time (Tick), so a server at its limit never sees a burst.
    bool MayOpen(int running, Clock::time_point now) const;

    // When the pause after the last refusal ends.
    Clock::time_point PausedUntil() const { return pausedUntil_; }

    // A while after the last refusal, one more connection is allowed, up to the most.
    void Tick(Clock::time_point now);

private:
    int most_ = 1;
    int limit_ = 1;
    int peakServed_ = 0;
    bool refusedOnce_ = false;
    Clock::time_point changed_{};
    Clock::time_point pausedUntil_{};
};

}  // namespace djfetch
