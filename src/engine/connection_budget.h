#pragma once
// The connections one engine keeps open to each host, over all of its jobs: several jobs at
// once must not multiply the load a single job puts on a server.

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

    // A ticket while the host has fewer than the bound open; `always` ignores the bound.
    std::optional<Ticket> Take(const std::string& host, bool always);

    int InUse(const std::string& host) const;

private:
    void Give(const std::string& host);

    const int perHost_;
    mutable std::mutex mutex_;  // only job threads take it; the queries never do
    std::map<std::string, int> inUse_;
};

}  // namespace djfetch
