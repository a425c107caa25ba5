// The rules that judge a job's connections, on connections described by hand: when one waits in
// the server's queue, when an answered one counts as a silent tail, and how long answers take.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "engine/connection_rules.h"

namespace djfetch {
namespace {

using namespace std::chrono_literals;

const RuleClock::time_point kNow = RuleClock::time_point() + 100s;

// A connection asked for `startedAgo`; answered when `lastByteAgo` is set, its last byte then.
ConnectionFacts Connection(RuleClock::duration startedAgo,
                           std::optional<RuleClock::duration> lastByteAgo = std::nullopt,
                           bool newConnection = true, int64_t rest = 1000) {
    ConnectionFacts facts;
    facts.started = kNow - startedAgo;
    facts.heardBack = lastByteAgo.has_value();
    facts.served = facts.heardBack;
    facts.lastByte = lastByteAgo ? kNow - *lastByteAgo : facts.started;
    facts.newConnection = newConnection;
    facts.rest = rest;
    return facts;
}

ConnectionFacts Racing(ConnectionFacts facts) {
    facts.racing = true;
    return facts;
}

ConnectionFacts Overtaken(ConnectionFacts facts) {
    facts.overtaken = true;
    return facts;
}

AnswerPace PaceOf(std::vector<RuleClock::duration> answers) {
    AnswerPace pace;
    for (const auto answer : answers) {
        pace.Seen(answer);
    }
    return pace;
}

TEST(AnswerPaceTest, FirstAnswerOrTheTypicalLaterOneWhicheverIsShorter) {
    const struct {
        const char* name;
        std::vector<RuleClock::duration> answers;
        RuleClock::duration typical;
        RuleClock::duration patience;
    } cases[] = {
        {"none yet", {}, 0ms, 1500ms},
        {"quick server", {5ms, 4ms, 6ms}, 5ms, 1500ms},
        {"every answer late", {2500ms, 2500ms, 2600ms}, 2500ms, 10000ms},
        // A queue answers most of the first burst only after others ended.
        {"queued answers", {5ms, 5ms, 400ms, 800ms, 1200ms, 1600ms, 2000ms}, 5ms, 1500ms},
        // Only the first answer was slow (a cold start): later ones say what answers take.
        {"slow first answer", {2000ms, 5ms, 6ms, 5ms}, 6ms, 1500ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AnswerPace pace = PaceOf(c.answers);
        EXPECT_EQ(pace.Typical(), c.typical);
        EXPECT_EQ(pace.Patience(), c.patience);
    }
}

TEST(ConnectionRulesTest, AnUnansweredConnectionIsQueuedOnlyAfterAFairChance) {
    const AnswerPace quick = PaceOf({5ms});
    const AnswerPace slow = PaceOf({1s});                     // patience 4 s
    const ConnectionFacts receiving = Connection(10s, 10ms);  // asked for before the others
    const struct {
        const char* name;
        std::vector<ConnectionFacts> connections;
        const AnswerPace& pace;
        bool mayQueue;
        std::vector<size_t> queued;
    } cases[] = {
        {"waits behind two served", {receiving, receiving, Connection(2s)}, quick, true, {2}},
        {"has not waited long enough", {receiving, Connection(1s)}, quick, true, {}},
        {"slower server, more patience", {receiving, Connection(3s)}, slow, true, {}},
        {"slower server, waited past it", {receiving, Connection(5s)}, slow, true, {1}},
        // A server slow for everyone is slow, not full.
        {"nobody receiving", {Connection(3s, 2s), Connection(2s)}, quick, true, {}},
        // A server that once served all asked for has no limit to queue behind.
        {"server served all at once", {receiving, Connection(2s)}, quick, false, {}},
        // A later request on a connection of its own was answered first: slow for this range.
        {"overtaken", {Connection(2500ms), Connection(2s, 10ms)}, quick, true, {}},
        {"overtaken on a kept-alive connection",
         {Connection(2500ms), Connection(2s, 10ms, false)},
         quick,
         true,
         {0}},
        {"asked for before the served one",
         {Connection(2s), Connection(2500ms, 10ms)},
         quick,
         true,
         {0}},
        {"racing", {receiving, Racing(Connection(2s))}, quick, true, {}},
        // Overtaken before, by one that has ended since.
        {"overtaken earlier", {receiving, Overtaken(Connection(2s))}, quick, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QueuedConnections(c.connections, c.pace, c.mayQueue, kNow), c.queued);
    }
}

TEST(ConnectionRulesTest, AWaitingConnectionIsOvertakenByALaterFreshOneAnswered) {
    const struct {
        const char* name;
        std::vector<ConnectionFacts> connections;
        std::vector<size_t> overtaken;
    } cases[] = {
        {"later one answered", {Connection(2s), Connection(1s, 10ms)}, {0}},
        {"later one waits too", {Connection(2s), Connection(1s)}, {}},
        {"earlier one answered", {Connection(1s), Connection(2s, 10ms)}, {}},
        {"later one on a kept-alive connection", {Connection(2s), Connection(1s, 10ms, false)}, {}},
        {"marked already", {Overtaken(Connection(2s)), Connection(1s, 10ms)}, {}},
        {"two behind one", {Connection(3s), Connection(2s), Connection(1s, 10ms)}, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OvertakenConnections(c.connections), c.overtaken);
    }
}

TEST(ConnectionRulesTest, OnlyAnAnsweredConnectionThatStoppedIsASilentTail) {
    const struct {
        const char* name;
        std::vector<ConnectionFacts> connections;
        std::optional<size_t> silent;
    } cases[] = {
        {"answered, then silent", {Connection(5s, 10ms), Connection(5s, 2500ms)}, 1},
        // However long an unanswered request waits, it is waiting, not silent.
        {"unanswered for long", {Connection(10s)}, std::nullopt},
        {"silent only a moment", {Connection(5s, 1s)}, std::nullopt},
        {"nothing left to come", {Connection(5s, 3s, true, 0)}, std::nullopt},
        {"already raced", {Racing(Connection(5s, 3s))}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SilentTail(c.connections, kNow), c.silent);
    }
}

}  // namespace
}  // namespace djfetch
