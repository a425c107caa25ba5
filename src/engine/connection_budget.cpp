#include "engine/connection_budget.h"

#include <algorithm>
#include <cctype>

namespace djfetch {
namespace {

// A host at its cap is asked for one more connection this long after its last refusal; a
// probe it serves is followed by the next at once, so a cap that grew is found within seconds.
constexpr auto kProbeAfterRefusal = std::chrono::seconds(1);
// ... and this long after a refusal that lowered the cap: a host a moment late to see a closed
// connection go turns one away that it has room for, and the room is found again at once.
constexpr auto kProbeAfterDrop = std::chrono::milliseconds(200);
// Served connections that ended are remembered this long, for OpenAt.
constexpr auto kEndsRemembered = std::chrono::seconds(30);

}  // namespace

std::string HostKeyOf(const std::string& url) {
    const size_t scheme = url.find("://");
    const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t end = url.find_first_of("/?#", start);
    std::string key = url.substr(0, end);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

ConnectionBudget::Ticket::Ticket(ConnectionBudget& budget, std::string host, bool probe,
                                 Clock::time_point since)
    : budget_(&budget), host_(std::move(host)), probe_(probe), since_(since) {}

ConnectionBudget::Ticket::Ticket(Ticket&& other) noexcept
    : budget_(other.budget_),
      host_(std::move(other.host_)),
      probe_(other.probe_),
      served_(other.served_),
      since_(other.since_) {
    other.budget_ = nullptr;
}

ConnectionBudget::Ticket::~Ticket() {
    if (budget_) {
        budget_->Give(host_, probe_, served_, since_);
    }
}

void ConnectionBudget::Ticket::Served(Clock::time_point now) {
    if (budget_ && !served_) {
        served_ = true;
        budget_->MarkServed(host_, probe_, now);
        probe_ = false;  // answered: no longer a probe in flight
    }
}

std::optional<ConnectionBudget::Ticket> ConnectionBudget::Take(const std::string& host, bool always,
                                                               Clock::time_point now) {
    std::lock_guard lock(mutex_);
    Host& state = hosts_[host];
    const int bound = state.cap ? std::min(perHost_, *state.cap) : perHost_;
    bool probe = false;
    if (state.open >= bound) {
        // A job's first connection goes past the engine's own bound, not past a host's: there
        // it waits for one of the others to end, as a connection the host would turn away.
        const bool first = always && (!state.cap || state.open == 0);
        probe = state.cap && *state.cap < perHost_ && state.open == bound && !state.probing &&
                now >= state.probeAt;
        if (!first && !probe) {
            return std::nullopt;
        }
        state.probing = state.probing || probe;
    }
    ++state.open;
    state.openSince.insert(now);
    return std::optional<Ticket>(std::in_place, *this, host, probe, now);
}

int ConnectionBudget::InUse(const std::string& host) const {
    std::lock_guard lock(mutex_);
    auto it = hosts_.find(host);
    return it == hosts_.end() ? 0 : it->second.open;
}

void ConnectionBudget::Refused(const std::string& host, int inUse, Clock::duration retryAfter,
                               Clock::time_point now) {
    std::lock_guard lock(mutex_);
    Host& state = hosts_[host];
    const int cap = std::clamp(inUse, 1, perHost_);
    const bool dropped = state.cap && cap < *state.cap;
    state.cap = cap;
    const Clock::duration pause = dropped ? kProbeAfterDrop : kProbeAfterRefusal;
    state.probeAt = std::max(state.probeAt, now + std::max(pause, retryAfter));
}

std::optional<int> ConnectionBudget::Cap(const std::string& host) const {
    std::lock_guard lock(mutex_);
    auto it = hosts_.find(host);
    return it == hosts_.end() ? std::nullopt : it->second.cap;
}

void ConnectionBudget::MarkServed(const std::string& host, bool probe, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    Host& state = hosts_[host];
    ++state.served;
    if (state.cap && state.served > *state.cap) {
        state.cap = std::min(state.served, perHost_);  // the host serves more than believed
    }
    if (probe) {
        state.probing = false;
        state.probeAt = now;  // served past the cap: the next probe may go at once
    }
}

int ConnectionBudget::OpenAt(const std::string& host, Clock::time_point at) const {
    std::lock_guard lock(mutex_);
    auto it = hosts_.find(host);
    if (it == hosts_.end()) {
        return 0;
    }
    const Host& state = it->second;
    const auto before = std::distance(state.openSince.begin(), state.openSince.lower_bound(at));
    const auto endedSince =
        std::count_if(state.servedEnds.begin(), state.servedEnds.end(),
                      [&](const auto& ends) { return ends.first < at && ends.second >= at; });
    return static_cast<int>(before + endedSince);
}

void ConnectionBudget::Give(const std::string& host, bool probe, bool served,
                            Clock::time_point since) {
    std::lock_guard lock(mutex_);
    auto it = hosts_.find(host);
    if (it == hosts_.end()) {
        return;
    }
    Host& state = it->second;
    --state.open;
    state.openSince.erase(state.openSince.find(since));
    if (served) {
        --state.served;
        const auto now = Clock::now();
        state.servedEnds.emplace_back(since, now);
        while (now - state.servedEnds.front().second > kEndsRemembered ||
               state.servedEnds.size() > 4 * static_cast<size_t>(perHost_)) {
            state.servedEnds.pop_front();
        }
    }
    if (probe) {
        // Ended before it was served (turned away, or closed by the job): the next probe
        // waits its while.
        state.probing = false;
    }
    if (state.open <= 0 && !state.cap && state.servedEnds.empty()) {
        hosts_.erase(it);
    }
}

}  // namespace djfetch
