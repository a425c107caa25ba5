#pragma once
// The connections one engine keeps open to each host, over all of its jobs, and what the engine
// learnt this run (in memory only) about a host that caps the connections it serves a client:
// one cap per host bounds every job together. The cap rises whenever the host serves more at
// once, falls to what was in use when it turns one away, and is tried upward again a moment
// after the last refusal, so that room which opens later is found.

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace djfetch {

// Connections one engine opens to one host at most (each job may always open its first).
inline constexpr int kMaxHostConnections = 64;
// Jobs of one engine that transfer at once; later ones wait in the order asked for.
inline constexpr int kMaxTransferringJobs = 3;

// "scheme://host:port" of an http(s) URL, lower-cased: the key the budget counts under.
std::string HostKeyOf(const std::string& url);

class ConnectionBudget {
public:
    using Clock = std::chrono::steady_clock;

    // One connection counted against a host until destroyed.
    class Ticket {
    public:
        Ticket(ConnectionBudget& budget, std::string host, bool probe, Clock::time_point since);
        ~Ticket();
        Ticket(Ticket&& other) noexcept;
        Ticket& operator=(Ticket&&) = delete;
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;

        // The connection's answer was accepted: it counts as served until the ticket goes.
        void Served(Clock::time_point now);

        // The connection went past the host's cap to see whether the host serves one more.
        bool Probe() const { return probe_; }

    private:
        ConnectionBudget* budget_;
        std::string host_;
        bool probe_ = false;
        bool served_ = false;
        Clock::time_point since_;
    };

    explicit ConnectionBudget(int perHost = kMaxHostConnections) : perHost_(perHost) {}

    // A ticket while the host has fewer than the bound open: its cap when one was learnt, else
    // kMaxHostConnections. At the cap, one connection past it (a probe) once a moment passed
    // since the host's last refusal and no other probe is out. `always` (a job's first
    // connection) ignores kMaxHostConnections, and a cap only while the host has no connection
    // of this engine open.
    std::optional<Ticket> Take(const std::string& host, bool always, Clock::time_point now);

    int InUse(const std::string& host) const;

    // This engine's connections the host counted beside one that went out at `at`: those taken
    // before it and still open, and the served ones that ended since (closed after the host
    // counted them). The one itself, when taken before `at`, is among them.
    int OpenAt(const std::string& host, Clock::time_point at) const;

    // The host turned a connection away while `inUse` other connections of this engine were
    // open to it (served or still waiting for their answer): it serves that many, at least 1.
    // The next probe goes a second later (a fifth of one when the cap fell: the host may have
    // been late to see a connection close), or after the `retryAfter` the host named.
    void Refused(const std::string& host, int inUse, Clock::duration retryAfter,
                 Clock::time_point now);

    // The connections the host serves as learnt this run; nullopt when it never turned one
    // away.
    std::optional<int> Cap(const std::string& host) const;

private:
    struct Host {
        int open = 0;
        int served = 0;
        std::optional<int> cap;
        bool probing = false;                        // a probe's ticket is out
        Clock::time_point probeAt{};                 // no probe before
        std::multiset<Clock::time_point> openSince;  // when each open ticket was taken
        std::deque<std::pair<Clock::time_point, Clock::time_point>> servedEnds;  // taken, ended
    };

    void Give(const std::string& host, bool probe, bool served, Clock::time_point since);
    void MarkServed(const std::string& host, bool probe, Clock::time_point now);

    const int perHost_;
    mutable std::mutex mutex_;  // only job threads take it; the queries never do
    std::map<std::string, Host> hosts_;
};

}  // namespace djfetch
