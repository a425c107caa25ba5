// The rules for a host that caps the connections it serves a client: the budget's cap (how it
// falls on a refusal, rises when more are served, and is probed upward) and the joining of
// waiting neighbour ranges while there is no room for them.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "engine/connection_budget.h"
#include "engine/segment_plan.h"

namespace djfetch {
namespace {

using namespace std::chrono_literals;
using Ticket = ConnectionBudget::Ticket;

constexpr const char* kHost = "http://media";

// Lets go of all but the first `count` tickets.
void Keep(std::vector<Ticket>& tickets, size_t count) {
    while (tickets.size() > count) {
        tickets.pop_back();
    }
}

class HostCapTest : public ::testing::Test {
protected:
    // Takes tickets until the budget gives none; how many it gave.
    int TakeAll(std::vector<Ticket>& tickets, ConnectionBudget::Clock::time_point at) {
        int taken = 0;
        while (auto ticket = budget_.Take(kHost, false, at)) {
            tickets.push_back(std::move(*ticket));
            ++taken;
        }
        return taken;
    }

    ConnectionBudget budget_;
    const ConnectionBudget::Clock::time_point start_ = ConnectionBudget::Clock::now();
};

TEST_F(HostCapTest, RefusalSetsTheCapToEveryConnectionOpenThenAnsweredOrNot) {
    std::vector<Ticket> tickets;
    for (int i = 0; i < 20; ++i) {
        tickets.push_back(*budget_.Take(kHost, false, start_));
    }
    EXPECT_FALSE(budget_.Cap(kHost));
    // 19 others open when the first refusal came (heads on their way included), fewer as the
    // other refused ones are read: the cap follows them down.
    budget_.Refused(kHost, 19, {}, start_);
    EXPECT_EQ(budget_.Cap(kHost), 19);
    budget_.Refused(kHost, 8, {}, start_);
    EXPECT_EQ(budget_.Cap(kHost), 8);
    Keep(tickets, 8);
    EXPECT_EQ(TakeAll(tickets, start_), 0);  // at the cap, no probe right after a refusal
    // A refusal with nothing else open still leaves one connection.
    budget_.Refused(kHost, 0, {}, start_);
    EXPECT_EQ(budget_.Cap(kHost), 1);
}

TEST_F(HostCapTest, OpenAtCountsWhatTheHostCountedWhenAConnectionCame) {
    auto ended = budget_.Take(kHost, false, start_ - 10s);
    auto open = budget_.Take(kHost, false, start_ - 8s);
    auto later = budget_.Take(kHost, false, start_ - 4s);
    ASSERT_TRUE(ended && open && later);
    ended->Served(start_ - 9s);
    ended.reset();  // closed after a connection that went out at start_ - 5s was counted
    EXPECT_EQ(budget_.OpenAt(kHost, start_ - 5s), 2);
    EXPECT_EQ(budget_.OpenAt(kHost, start_ - 9s), 1);
}

TEST_F(HostCapTest, CapRisesWheneverTheHostServesMore) {
    std::vector<Ticket> tickets;
    TakeAll(tickets, start_);
    Keep(tickets, 3);
    budget_.Refused(kHost, 2, {}, start_);
    ASSERT_EQ(budget_.Cap(kHost), 2);
    // Three were open when it said 2 (one had just ended, say): all three get their answers.
    for (Ticket& ticket : tickets) {
        ticket.Served(start_);
    }
    EXPECT_EQ(budget_.Cap(kHost), 3);
}

TEST_F(HostCapTest, ProbesOneAtATimeAfterAPauseAndAtOnceAfterAServedProbe) {
    std::vector<Ticket> tickets;
    TakeAll(tickets, start_);
    Keep(tickets, 4);
    budget_.Refused(kHost, 4, {}, start_);
    EXPECT_EQ(TakeAll(tickets, start_ + 999ms), 0);
    auto probe = budget_.Take(kHost, false, start_ + 1s);
    ASSERT_TRUE(probe);
    EXPECT_TRUE(probe->Probe());
    EXPECT_FALSE(budget_.Take(kHost, false, start_ + 2s)) << "one probe at a time";
    for (Ticket& ticket : tickets) {
        ticket.Served(start_ + 2s);
    }
    probe->Served(start_ + 2s);
    EXPECT_EQ(budget_.Cap(kHost), 5);
    tickets.push_back(std::move(*probe));
    // Served: the next probe goes at once (a cap raised from 8 to 16 is found in 8 answers).
    auto next = budget_.Take(kHost, false, start_ + 2s);
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->Probe());
    // Turned away: released, the cap stays at what was open, and the next waits its second.
    next.reset();
    budget_.Refused(kHost, 5, {}, start_ + 3s);
    EXPECT_EQ(budget_.Cap(kHost), 5);
    EXPECT_EQ(TakeAll(tickets, start_ + 3s + 999ms), 0);
    EXPECT_EQ(TakeAll(tickets, start_ + 4s), 1);
    // A refusal that lowers the cap (the host late to see one close, say): the room is tried
    // again a fifth of a second later.
    Keep(tickets, 4);
    budget_.Refused(kHost, 4, {}, start_ + 5s);
    EXPECT_EQ(budget_.Cap(kHost), 4);
    EXPECT_EQ(TakeAll(tickets, start_ + 5s + 199ms), 0);
    EXPECT_EQ(TakeAll(tickets, start_ + 5s + 200ms), 1);
}

TEST_F(HostCapTest, RetryAfterHoldsTheNextProbeWithinBounds) {
    std::vector<Ticket> tickets;
    TakeAll(tickets, start_);
    Keep(tickets, 2);
    budget_.Refused(kHost, 2, 5s, start_);
    EXPECT_EQ(TakeAll(tickets, start_ + 4900ms), 0);
    EXPECT_EQ(TakeAll(tickets, start_ + 5s), 1);
}

TEST_F(HostCapTest, OneCapBoundsEveryJobAndAJobsFirstWaitsForRoom) {
    std::vector<Ticket> tickets;
    TakeAll(tickets, start_);
    Keep(tickets, 2);
    budget_.Refused(kHost, 2, {}, start_);
    // Another job's first connection: no room at the cap while this engine holds the host.
    EXPECT_FALSE(budget_.Take(kHost, true, start_));
    tickets.pop_back();
    EXPECT_TRUE(budget_.Take(kHost, true, start_));
    tickets.clear();
    // The cap stays for the engine's run, with nothing open.
    EXPECT_EQ(budget_.Cap(kHost), 2);
    auto first = budget_.Take(kHost, true, start_);
    auto second = budget_.Take(kHost, false, start_);
    EXPECT_TRUE(first && second);
    EXPECT_FALSE(budget_.Take(kHost, true, start_));
}

TEST(SegmentPlanMergeTest, WaitingNeighboursReadyByTheTimeJoin) {
    using Clock = SegmentPlan::Clock;
    const auto now = Clock::now();
    struct Row {
        const char* name;
        std::vector<SegmentPlan::Pending> pending;
        std::vector<ByteRange> joined;
    };
    const std::vector<Row> rows = {
        {"neighbours join",
         {{{200, 300}, 0, now}, {{100, 200}, 0, now}, {{300, 400}, 0, now}},
         {{100, 400}}},
        {"a gap keeps them apart",
         {{{100, 200}, 0, now}, {{250, 300}, 0, now}},
         {{100, 200}, {250, 300}}},
        {"one waiting out a back-off stays apart",
         {{{100, 200}, 0, now}, {{200, 300}, 2, now + 2s}, {{300, 400}, 0, now + 50ms}},
         {{100, 200}, {200, 300}, {300, 400}}},
    };
    for (const Row& row : rows) {
        SegmentPlan plan(1);
        for (const auto& pending : row.pending) {
            plan.Add(pending.range, pending.failures, pending.notBefore);
        }
        plan.MergeNeighbours(now + 100ms);
        std::vector<ByteRange> taken;
        while (auto next = plan.TakeReady(now + 10s)) {
            taken.push_back(next->range);
        }
        ASSERT_EQ(taken.size(), row.joined.size()) << row.name;
        for (size_t i = 0; i < taken.size(); ++i) {
            EXPECT_EQ(taken[i].begin, row.joined[i].begin) << row.name;
            EXPECT_EQ(taken[i].end, row.joined[i].end) << row.name;
        }
    }
}

}  // namespace
}  // namespace djfetch
