#pragma once
// The rules that judge a job's open connections: when an unanswered one waits in the server's
// queue, and when an answered one has gone silent at the end of the job. A connection is judged
// only after it had a fair chance, measured by how long this server's answers take.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace djfetch {

using RuleClock = std::chrono::steady_clock;

// What the rules look at in one open connection.
struct ConnectionFacts {
    RuleClock::time_point started;   // its request went out (connecting counts)
    RuleClock::time_point lastByte;  // the last byte of its answer; `started` before any
    bool heardBack = false;          // some byte of an answer arrived
    bool served = false;             // the job accepted its answer's head
    bool newConnection = false;      // it opened a TCP connection of its own (none reused)
    bool racing = false;             // one of a hedged pair, or ended by the job already
    bool overtaken = false;          // a later request was answered while it waited (see below)
    int64_t rest = 0;                // bytes of its range still to come
};

// How long this server takes to answer: the first answer's time, or the median of the latest
// answers when that is shorter. Never the slowest: a server that queues connections answers
// most of a first burst only after others ended, and one slow for some ranges answers those
// late; neither says how long an answer takes.
class AnswerPace {
public:
    void Seen(RuleClock::duration answerTime);
    RuleClock::duration Typical() const { return typical_; }
    void Reset();

    // How long an unanswered request may wait before it counts as waiting in a queue: well
    // past the typical answer, and never below a floor that a busy server may need.
    RuleClock::duration Patience() const;

private:
    static constexpr size_t kRemembered = 15;
    std::array<RuleClock::duration, kRemembered> recent_{};
    size_t count_ = 0;
    size_t next_ = 0;
    RuleClock::duration first_{};
    RuleClock::duration typical_{};
};

// The unanswered connections that a request asked for after them, on a TCP connection of its
// own, overtook: it was answered while they wait. A server that queues connections beyond a
// limit hands them out in the order they came, so an overtaken one is slow for its range, not
// queued. The job remembers this for the connection's life: the later one may end first.
std::vector<size_t> OvertakenConnections(std::span<const ConnectionFacts> connections);

// The unanswered connections that wait in the server's queue rather than for a slow answer.
// Only for a server that may queue (`mayQueue`: it never served as many connections at once as
// were asked for). Then each of these holds for each:
// - it waited for its answer past `pace.Patience()`;
// - a sibling that is served brought a byte within the last second (a server slow for
//   everyone is slow, not full);
// - it was not overtaken (above).
std::vector<size_t> QueuedConnections(std::span<const ConnectionFacts> connections,
                                      const AnswerPace& pace, bool mayQueue,
                                      RuleClock::time_point now);

// At the end of a job (nothing left to hand out), the connection whose rest is asked for again
// on a second connection: one that was answered, still has bytes to come and brought none for
// a while. An unanswered one is never taken: it waits for its answer, however long that takes.
std::optional<size_t> SilentTail(std::span<const ConnectionFacts> connections,
                                 RuleClock::time_point now);

}  // namespace djfetch
