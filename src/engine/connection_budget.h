#pragma once
// The connections one engine keeps open to each host, over all of its jobs: several jobs at
// once must not multiply the load a single job puts on a server. It also remembers, for the
// engine's run (in memory only), how many connections a host that turns some away allows, so
// that the jobs after the first start there instead of learning it again.

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace djfetch {

// Connections one engine opens to one host at most (each job may always open its first).
inline constexpr int kMaxHostConnections = 64;
// Jobs of one engine that transfer at once; later ones wait in the order asked for.
inline constexpr int kMaxTransferringJobs = 3;

// "scheme://host:port" of an http(s) URL, lower-cased: the key the budget counts under.
std::string HostKeyOf(const std::string& url);

class ConnectionBudget {
public:
    // One connection counted against a host until destroyed.
    class Ticket {
    public:
        Ticket(ConnectionBudget& budget, std::string host);
        ~Ticket();
        Ticket(Ticket&& other) noexcept;
        Ticket& operator=(Ticket&&) = delete;
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;

    private:
        ConnectionBudget* budget_;
        std::string host_;
    };

    explicit ConnectionBudget(int perHost = kMaxHostConnections) : perHost_(perHost) {}

    // A ticket while the host has fewer than the bound open (the connections it was learnt to
    // allow, else kMaxHostConnections); `always` ignores kMaxHostConnections, and a learnt
    // bound only while the host has no connection open.
    std::optional<Ticket> Take(const std::string& host, bool always);

    int InUse(const std::string& host) const;

    using Clock = std::chrono::steady_clock;

    // The host turned a connection away (or queued it) while `allowed` of this engine's
    // connections to it were served: from now on Take keeps the host at that many (at least 1).
    void Refused(const std::string& host, int allowed, Clock::time_point now);

    // A while after the host's last refusal one more connection is allowed, as a job tries
    // one more: the limit is probed upward, one connection at a time.
    void Probe(const std::string& host, Clock::time_point now);

    // The connections the host allows as learnt this run; nullopt when it never turned one
    // away.
    std::optional<int> Learnt(const std::string& host) const;

private:
    struct Learning {
        int allowed = 1;
        Clock::time_point changed;
    };

    void Give(const std::string& host);

    const int perHost_;
    mutable std::mutex mutex_;  // only job threads take it; the queries never do
    std::map<std::string, int> inUse_;
    std::map<std::string, Learning> learnt_;
};

}  // namespace djfetch
