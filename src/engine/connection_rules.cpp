/*
 * AnswerPace keeps a ring of the latest answer times, and from it a typical time and the patience
 * derived from that. The three free functions scan a job's ConnectionFacts and return indices into
 * the same span. QueuedConnections calls OvertakenConnections itself, so a connection just
 * overtaken is left out before the caller ever marks it. SilentTail stands apart and gives only
 * the first match.
 */
#include "engine/connection_rules.h"

#include <algorithm>

namespace djfetch {
namespace {

// An unanswered request counts as queued only after this long and after this many times the
// typical answer the server gave.
constexpr auto kPatienceFloor = std::chrono::milliseconds(1500);
constexpr int kPatienceAnswers = 4;
// A served connection that brought a byte this recently is being served.
constexpr auto kReceivingWithin = std::chrono::seconds(1);
// An answered connection silent this long at the end of the job has its rest asked for again.
constexpr auto kHedgeAfter = std::chrono::seconds(2);

}  // namespace

void AnswerPace::Seen(RuleClock::duration answerTime) {
    if (count_ == 0) {
        // The first answer's time is kept for good; only Reset clears it.
        first_ = answerTime;
    }
    if (count_ < kRemembered) {
        ++count_;
    }
    recent_[next_] = answerTime;
    // Until 15 are seen, the filled slots are exactly the first count_. After that count_ stays at
    // 15 and each new time overwrites the oldest.
    next_ = (next_ + 1) % kRemembered;
    std::array<RuleClock::duration, kRemembered> sorted = recent_;
    // Median over the filled slots only: times 100, 300, 200 ms give index 1, which holds 200 ms.
    // With an even count, index count_/2 is the upper of the two middle values.
    std::nth_element(sorted.begin(), sorted.begin() + count_ / 2, sorted.begin() + count_);
    // For example, a first answer of 800 ms and a median of 200 ms give 200 ms.
    typical_ = std::min(first_, sorted[count_ / 2]);
}

void AnswerPace::Reset() {
    *this = AnswerPace();
}

RuleClock::duration AnswerPace::Patience() const {
    // A typical time of 200 ms gives 800 ms, so the 1500 ms floor applies. A typical time of 500
    // ms gives 2000 ms.
    return std::max<RuleClock::duration>(kPatienceFloor, kPatienceAnswers * typical_);
}

std::vector<size_t> OvertakenConnections(std::span<const ConnectionFacts> connections) {
    std::vector<size_t> overtaken;
    for (size_t i = 0; i < connections.size(); ++i) {
        const ConnectionFacts& waiting = connections[i];
        if (waiting.heardBack || waiting.overtaken) {
            continue;
        }
        if (std::any_of(connections.begin(), connections.end(), [&](const ConnectionFacts& c) {
                // Only a later request answered on a TCP connection of its own counts. An answer
                // on a reused connection overtakes nothing.
                return c.heardBack && c.newConnection && c.started > waiting.started;
            })) {
            overtaken.push_back(i);
        }
    }
    return overtaken;
}

std::vector<size_t> QueuedConnections(std::span<const ConnectionFacts> connections,
                                      const AnswerPace& pace, bool mayQueue,
                                      RuleClock::time_point now) {
    std::vector<size_t> queued;
    const bool someReceiving = std::any_of(connections.begin(), connections.end(), [&](auto& c) {
        return c.served && now - c.lastByte < kReceivingWithin;
    });
    // This returns empty when the server never fell short of the count asked for, or when no
    // served sibling brought a byte in the last second.
    if (!mayQueue || !someReceiving) {
        return queued;
    }
    const std::vector<size_t> overtaken = OvertakenConnections(connections);
    for (size_t i = 0; i < connections.size(); ++i) {
        const ConnectionFacts& waiting = connections[i];
        if (waiting.heardBack || waiting.racing || waiting.overtaken ||
            std::find(overtaken.begin(), overtaken.end(), i) != overtaken.end() ||
            now - waiting.started < pace.Patience()) {
            continue;
        }
        queued.push_back(i);
    }
    return queued;
}

std::optional<size_t> SilentTail(std::span<const ConnectionFacts> connections,
                                 RuleClock::time_point now) {
    for (size_t i = 0; i < connections.size(); ++i) {
        const ConnectionFacts& c = connections[i];
        // Answered, not already racing, bytes still due and silent for at least 2 s. The first in
        // index order wins.
        if (c.heardBack && !c.racing && c.rest > 0 && now - c.lastByte >= kHedgeAfter) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace djfetch
