#include "engine/connection_budget.h"

#include <algorithm>
#include <cctype>

namespace djfetch {
namespace {

// As a job's own limit (connection_limit.cpp): a clean while after a refusal, one more.
constexpr auto kProbeEvery = std::chrono::seconds(3);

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

ConnectionBudget::Ticket::Ticket(ConnectionBudget& budget, std::string host)
    : budget_(&budget), host_(std::move(host)) {}

ConnectionBudget::Ticket::Ticket(Ticket&& other) noexcept
    : budget_(other.budget_), host_(std::move(other.host_)) {
    other.budget_ = nullptr;
}

ConnectionBudget::Ticket::~Ticket() {
    if (budget_) {
        budget_->Give(host_);
    }
}

std::optional<ConnectionBudget::Ticket> ConnectionBudget::Take(const std::string& host,
                                                               bool always) {
    std::lock_guard lock(mutex_);
    int& count = inUse_[host];
    auto learnt = learnt_.find(host);
    const bool limited = learnt != learnt_.end();
    const int bound = limited ? std::min(perHost_, learnt->second.allowed) : perHost_;
    // A job's first connection goes past the engine's own bound, not past a host's: there it
    // waits for one of the others to end, as a connection the host would turn away.
    if (count >= bound && !(always && (!limited || count == 0))) {
        return std::nullopt;
    }
    ++count;
    return std::optional<Ticket>(std::in_place, *this, host);
}

int ConnectionBudget::InUse(const std::string& host) const {
    std::lock_guard lock(mutex_);
    auto it = inUse_.find(host);
    return it == inUse_.end() ? 0 : it->second;
}

void ConnectionBudget::Refused(const std::string& host, int allowed, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    learnt_[host] = Learning{std::clamp(allowed, 1, perHost_), now};
}

void ConnectionBudget::Probe(const std::string& host, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto it = learnt_.find(host);
    if (it != learnt_.end() && it->second.allowed < perHost_ &&
        now - it->second.changed >= kProbeEvery) {
        ++it->second.allowed;
        it->second.changed = now;
    }
}

std::optional<int> ConnectionBudget::Learnt(const std::string& host) const {
    std::lock_guard lock(mutex_);
    auto it = learnt_.find(host);
    return it == learnt_.end() ? std::nullopt : std::optional<int>(it->second.allowed);
}

void ConnectionBudget::Give(const std::string& host) {
    std::lock_guard lock(mutex_);
    auto it = inUse_.find(host);
    if (it != inUse_.end() && --it->second <= 0) {
        inUse_.erase(it);
    }
}

}  // namespace djfetch
