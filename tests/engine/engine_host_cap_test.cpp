// Jobs on a host that caps the connections it keeps open for a client, counting every open TCP
// connection (idle kept-alive ones too) and answering the ones past its cap with 503 or 429:
// the engine finds room that opens later, honours Retry-After, keeps no idle connection there,
// and saves the whole file however far the cap is below the connections asked for.

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine_fixture.h"

namespace djfetch {
namespace {

using namespace std::chrono_literals;
constexpr int64_t kMiB = 1 << 20;

class EngineHostCapTest : public EngineTest {
protected:
    // Patient time-outs: held or silent answers here are part of the case, not a fault.
    DownloadParams PatientParams(int64_t size, const std::string& name, int threads) const {
        DownloadParams params = Params(GeneratedUrl(size), name, threads);
        params.requestTimeoutMs = 60000;
        params.stallTimeoutMs = 60000;
        return params;
    }

    void ExpectComplete(const std::string& name, int64_t size) {
        ASSERT_TRUE(WaitForEnd());
        EXPECT_EQ(GetJobState(slot_), JobState::kComplete) << JobErrorName(GetJobError(slot_));
        EXPECT_TRUE(HoldsGenerated(folder_ / name, size));
    }
};

TEST_F(EngineHostCapTest, EveryFileIsWholeHoweverFarTheCapIsBelowTheConnections) {
    struct Row {
        const char* name;
        int cap;
        int status;  // past the cap; 0: a reset as the connection is accepted
        int retryAfter;
        int connections;
    };
    const std::vector<Row> rows = {
        {"20 connections, host of 4, 503", 4, 503, -1, 20},
        {"8 connections, host of 2, 429 + Retry-After: 0", 2, 429, 0, 8},
        {"8 connections, host of 3 resetting", 3, 0, -1, 8},
    };
    constexpr int64_t kSize = 4 * kMiB;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Destroy(slot_);  // each row learns its host afresh
        site_.SetFault(GeneratedPath(kSize), Faulty()
                                                 .AcceptLimit(row.cap)
                                                 .AcceptLimitAnswer(row.status, row.retryAfter)
                                                 .Throttle(4 * kMiB));
        const std::string name = std::to_string(row.cap) + ".mp4";
        ASSERT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(kSize), name, row.connections)));
        ExpectComplete(name, kSize);
    }
}

TEST_F(EngineHostCapTest, RoomThatOpensLaterIsFoundWithinSeconds) {
    constexpr int64_t kSize = 8 * kMiB;
    const std::string path = GeneratedPath(kSize);
    // Slow enough that every connection still streams when the cap is looked at (a silent one
    // would have its rest asked for again beside it); the download is cancelled at the end.
    const auto capped = [&](int cap) {
        return Faulty().AcceptLimit(cap).AcceptLimitAnswer(503).Throttle(64 << 10);
    };
    site_.SetFault(path, capped(2));
    ASSERT_TRUE(StartTransfer(slot_, PatientParams(kSize, "grow.mp4", 8)));
    // Two served, and the others turned away.
    ASSERT_TRUE(WaitUntil([&] { return RequestCount(path) > 2; }));
    ASSERT_TRUE(WaitUntil([&] { return site_.OpenMediaConnections(path) == 2; }));
    site_.SetFault(path, capped(6));
    // A probe a second after the last refusal, and each served one followed at once by the next.
    // How fast is the host bench's to say; here the room is found at all while the ranges still
    // stream (a sanitizer build beside other work takes several times as long).
    EXPECT_TRUE(WaitUntil([&] { return site_.OpenMediaConnections(path) >= 6; }, 14s))
        << site_.OpenMediaConnections(path) << " open";
    EXPECT_EQ(GetJobState(slot_), JobState::kRunning);
}

TEST_F(EngineHostCapTest, RetryAfterHoldsTheTurnedAwayRanges) {
    constexpr int64_t kSize = 4 * kMiB;
    const std::string path = GeneratedPath(kSize);
    site_.SetFault(path, Faulty().AcceptLimit(2).AcceptLimitAnswer(429, 3).Throttle(4 * kMiB));
    ASSERT_TRUE(StartTransfer(slot_, PatientParams(kSize, "later.mp4", 4)));
    // The first request and the three ranges after it: two of those turned away.
    ASSERT_TRUE(WaitUntil([&] { return RequestCount(path) >= 4; }));
    // The two served ones end within a quarter of a second; the turned-away ranges still wait
    // for the three seconds the host asked for (a slower machine only waits longer here).
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(RequestCount(path), 4u);
    ExpectComplete("later.mp4", kSize);
}

TEST_F(EngineHostCapTest, NoIdleKeptAliveConnectionHoldsAPlace) {
    constexpr int64_t kSize = 2 * kMiB;
    const std::string path = GeneratedPath(kSize);
    const auto capped = Faulty().AcceptLimit(2).AcceptLimitAnswer(503);
    // A first job learns the cap (slow enough that its first answer cannot bring the whole
    // file before the turned-away ones are read).
    site_.SetFault(path, FaultBuilder(capped).Throttle(4 * kMiB));
    ASSERT_TRUE(StartTransfer(slot_, PatientParams(kSize, "learn.mp4", 8)));
    ExpectComplete("learn.mp4", kSize);
    // A host late to see the first job's connections close would turn the next one's second
    // range away, and its ranges would then be joined into one connection.
    ASSERT_TRUE(WaitUntil([&] { return site_.OpenMediaConnections(path) == 0; }));
    // The next one runs two ranges: the first answer goes silent, the second reads to the end
    // of the file and is done; two seconds on, the silent one's rest is asked for again. Kept
    // alive, the finished connection would carry that request (and hold a place meanwhile).
    site_.ClearRequests();
    site_.SetFault(path, FaultBuilder(capped).SilentAfter(100000).Times(1));
    DownloadParams params = PatientParams(kSize, "idle.mp4", 2);
    params.minSegmentBytes = kSize / 2;  // nothing is split: the only later request is that one
    ASSERT_TRUE(StartTransfer(slot_, params));
    ExpectComplete("idle.mp4", kSize);
    std::map<int64_t, int> requestsOn;
    for (const auto& request : site_.Requests()) {
        if (request.host == "media" && request.target == path) {
            EXPECT_EQ(++requestsOn[request.connection], 1) << "connection " << request.connection;
        }
    }
    EXPECT_GE(requestsOn.size(), 3u) << [&] {
        std::string seen;
        for (const auto& request : site_.Requests()) {
            std::string range = "-";
            for (const auto& [name, value] : request.headers) {
                if (name == "Range")
                    range = value;
            }
            seen += request.host + " " + request.target + " #" +
                    std::to_string(request.connection) + " " + range + "\n";
        }
        return seen;
    }();
}

}  // namespace
}  // namespace djfetch
