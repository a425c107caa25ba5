// The network as a laptop has it: a network that goes away and comes back (played through the
// engine's socket seam, since tests have no network of their own to take down), a process that
// was stopped (played through the engine's clock), and what a failed download keeps for 重试.

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_seams.h"
#include "engine/network_watch.h"
#include "engine_fixture.h"

namespace djfetch {
namespace {

using namespace std::chrono_literals;
constexpr int64_t kMiB = 1 << 20;

TEST(NetworkAwayFailureTest, OnlyAFailureForWantOfANetwork) {
    const auto attempt = [](CURLcode code, int osError = 0) {
        AttemptFailure failure;
        failure.code = code;
        failure.osError = osError;
        return failure;
    };
    const auto with = [](AttemptFailure failure, auto change) {
        change(failure);
        return failure;
    };
    const struct {
        const char* name;
        AttemptFailure failure;
        bool away;
    } cases[] = {
        {"noRoute", attempt(CURLE_COULDNT_CONNECT, EHOSTUNREACH), true},
        {"networkUnreachable", attempt(CURLE_COULDNT_CONNECT, ENETUNREACH), true},
        {"networkDown", attempt(CURLE_COULDNT_CONNECT, ENETDOWN), true},
        // Nobody listens: the host is down, the network is fine.
        {"refused", attempt(CURLE_COULDNT_CONNECT, ECONNREFUSED), false},
        {"nameNeverResolved", attempt(CURLE_COULDNT_RESOLVE_HOST), false},
        {"nameStoppedResolving",
         with(attempt(CURLE_COULDNT_RESOLVE_HOST), [](auto& f) { f.nameResolvedBefore = true; }),
         true},
        {"proxyNameStoppedResolving",
         with(attempt(CURLE_COULDNT_RESOLVE_PROXY), [](auto& f) { f.nameResolvedBefore = true; }),
         true},
        // Packets dropped: no connection, and no host heard from meanwhile.
        {"connectUnansweredEverywhere", attempt(CURLE_OPERATION_TIMEDOUT), true},
        {"connectUnansweredWhileOthersAnswer",
         with(attempt(CURLE_OPERATION_TIMEDOUT), [](auto& f) { f.heardSinceStart = true; }), false},
        // Connected, then silent: the host's own trouble.
        {"connectedThenSilent",
         with(attempt(CURLE_OPERATION_TIMEDOUT), [](auto& f) { f.connected = true; }), false},
        {"answeredThenCut",
         with(attempt(CURLE_COULDNT_CONNECT, ENETUNREACH), [](auto& f) { f.answered = true; }),
         false},
        {"reset", attempt(CURLE_RECV_ERROR, ECONNRESET), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NetworkAwayFailure(c.failure), c.away) << c.name;
    }
}

TEST(NetworkWatchTest, AwayFromALossUntilAnythingIsHeard) {
    NetworkWatch watch;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(watch.Away());
    watch.Heard(t0);
    watch.Lost(t0 + 1s);
    EXPECT_TRUE(watch.Away());
    watch.Heard(t0 + 500ms);  // older than the loss: a job telling late
    EXPECT_TRUE(watch.Away());
    watch.Heard(t0 + 2s);
    EXPECT_FALSE(watch.Away());
    EXPECT_EQ(watch.LastHeard(), t0 + 2s);
}

// The steady clock moved on by what the test adds: a process that was stopped sees this.
class ShiftedClock : public EngineClock {
public:
    Clock::time_point Now() const override { return Clock::now() + shift_.load(); }
    void Add(Clock::duration gap) { shift_.store(shift_.load() + gap); }

private:
    std::atomic<Clock::duration> shift_{Clock::duration::zero()};
};

class EngineNetworkTest : public EngineTest {
protected:
    EngineNetworkTest() {
        EngineSeams seams;
        seams.clock = clock_;
        seams.socketGate = [this] { return dark_.load() ? ENETUNREACH : 0; };
        InstallEngine(slot_, std::move(seams));
    }

    // Short time-outs, so that the job-wide limit (three of them) would pass within a second.
    DownloadParams QuickParams(int64_t size, const std::string& name) const {
        DownloadParams params = Params(GeneratedUrl(size), name, 4);
        params.requestTimeoutMs = 300;
        params.stallTimeoutMs = 300;
        params.retryDelayMs = 10;
        return params;
    }

    std::filesystem::path PartFile(const std::string& name) const {
        return folder_ / ("." + name + ".part");
    }

    // Requests for `path` since the last ClearRequests, with their Range headers.
    std::vector<std::string> RangesAsked(const std::string& path) const {
        std::vector<std::string> ranges;
        for (const demo::RecordedRequest& request : site_.Requests()) {
            if (request.target != path) {
                continue;
            }
            std::string range = "(none)";
            for (const auto& [name, value] : request.headers) {
                if (name == "Range" || name == "range") {
                    range = value;
                }
            }
            ranges.push_back(range);
        }
        return ranges;
    }

    std::shared_ptr<ShiftedClock> clock_ = std::make_shared<ShiftedClock>();
    std::atomic<bool> dark_{false};
};

// Every connection stalls and no new one can be made: the running downloads wait with what
// they have, for longer than their retries would last, the one queued behind them stays queued,
// and all go on once the network is back.
TEST_F(EngineNetworkTest, DownloadsWaitForTheNetworkAndGoOn) {
    auto gate = std::make_shared<demo::Gate>();
    constexpr int kJobs = 4;  // three transfer at once, the fourth waits its turn
    std::vector<JobId> ids(kJobs);
    for (int i = 0; i < kJobs; ++i) {
        const int64_t size = 2 * kMiB + i;
        site_.SetFault(GeneratedPath(size), Faulty().HoldAfter(100000, gate));
        ASSERT_TRUE(StartTransfer(slot_, QuickParams(size, "net" + std::to_string(i) + ".mp4"),
                                  true, &ids[i]));
    }
    ASSERT_TRUE(WaitUntil([&] {
        for (int i = 0; i < kJobs - 1; ++i) {
            if (GetJobInfo(slot_, ids[i]).receivedBytes == 0) {
                return false;
            }
        }
        return true;
    }));
    dark_ = true;  // the held connections stall; every new one finds no route
    ASSERT_TRUE(WaitUntil([&] { return GetJobInfo(slot_, ids[0]).waitingForNetwork; }));
    std::vector<int64_t> received(kJobs);
    for (int i = 0; i < kJobs; ++i) {
        received[i] = GetJobInfo(slot_, ids[i]).receivedBytes;
    }
    // Three job-wide limits (0.9 s each) pass: a job that spent its retries would fail here.
    std::this_thread::sleep_for(3s);
    for (int i = 0; i < kJobs - 1; ++i) {
        const JobInfo job = GetJobInfo(slot_, ids[i]);
        EXPECT_EQ(job.state, JobState::kRunning) << i << " " << JobErrorName(job.error);
        EXPECT_TRUE(job.waitingForNetwork) << i;
        // Nothing lost (an answer on its way when the network went may still have brought
        // its bytes).
        EXPECT_GE(job.receivedBytes, received[i]) << i;
    }
    EXPECT_EQ(GetJobInfo(slot_, ids[kJobs - 1]).state, JobState::kQueued);
    EXPECT_EQ(WaitingForNetwork(slot_), false);  // the newest job waits for its turn instead

    gate->Open();
    dark_ = false;
    for (int i = 0; i < kJobs; ++i) {
        ASSERT_TRUE(WaitUntil([&] { return Ended(GetJobInfo(slot_, ids[i]).state); }, 60s));
        const JobInfo job = GetJobInfo(slot_, ids[i]);
        EXPECT_EQ(job.state, JobState::kComplete) << i << " " << JobErrorName(job.error);
        EXPECT_FALSE(job.waitingForNetwork);
        EXPECT_TRUE(HoldsGenerated(folder_ / ("net" + std::to_string(i) + ".mp4"), 2 * kMiB + i));
    }
}

// A host that refuses connections while the network is there fails as before, after a few
// attempts, without waiting for anything.
TEST_F(EngineNetworkTest, HostDownWhileTheNetworkIsUpStillFails) {
    const std::string url = [] {
        demo::DemoSite gone;  // its ports are free again once it is gone
        return gone.MediaBaseUrl() + "djmusic/gen/1000.bin";
    }();
    DownloadParams params = Params(url, "down.mp4", 4);
    params.retryDelayMs = 10;
    ASSERT_TRUE(StartTransfer(slot_, params));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(GetJobState(slot_), JobState::kFailed);
    EXPECT_EQ(GetJobError(slot_), JobError::kConnectFailed);
    EXPECT_FALSE(WaitingForNetwork(slot_));
}

// The process stopped for ten minutes (the clock jumps) while the server holds its answers: the
// job goes on as if it had not slept instead of counting the ten minutes as silence.
TEST_F(EngineNetworkTest, StoppedProcessGoesOnWhereItWas) {
    auto gate = std::make_shared<demo::Gate>();
    site_.SetFault(GeneratedPath(4 * kMiB), Faulty().HoldAfter(100000, gate));
    DownloadParams params = Params(GeneratedUrl(4 * kMiB), "slept.mp4", 4);
    ASSERT_TRUE(StartTransfer(slot_, params));
    ASSERT_TRUE(WaitForBytes());
    const int64_t before = GetReceivedBytes(slot_);
    clock_->Add(10min);
    // A job that counted the sleep as silence fails at its next turn (within 0.1 s).
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(GetJobState(slot_), JobState::kRunning) << JobErrorName(GetJobError(slot_));
    EXPECT_GE(GetReceivedBytes(slot_), before);
    gate->Open();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(GetJobState(slot_), JobState::kComplete) << JobErrorName(GetJobError(slot_));
    EXPECT_TRUE(HoldsGenerated(folder_ / "slept.mp4", 4 * kMiB));
}

// A download that failed after some bytes keeps its part for the run: 重试 asks only for what is
// missing when the server has the same version, and starts from zero when it has another.
TEST_F(EngineNetworkTest, RetryGoesOnFromTheKeptPart) {
    const struct {
        const char* name;
        bool sameVersion;
    } cases[] = {{"same", true}, {"other", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t size = 4 * kMiB + (c.sameVersion ? 0 : 1);
        const std::string path = GeneratedPath(size);
        const std::string name = std::string(c.name) + ".mp4";
        auto gate = std::make_shared<demo::Gate>();
        site_.SetFault(path, Faulty().HoldAfter(300000, gate));
        JobId id = kNoJob;
        ASSERT_TRUE(StartTransfer(slot_, QuickParams(size, name), true, &id));
        ASSERT_TRUE(WaitUntil([&] { return GetReceivedBytes(slot_) >= 600000; }));
        // The held answers go silent and are asked for again, which fails the job.
        site_.SetFault(path, Faulty().Status(404));
        ASSERT_TRUE(WaitForEnd());
        ASSERT_EQ(GetJobState(slot_), JobState::kFailed);
        const int64_t kept = GetReceivedBytes(slot_);
        EXPECT_TRUE(std::filesystem::exists(PartFile(name)));

        site_.SetFault(path, c.sameVersion ? demo::Fault{} : demo::Fault(Faulty().NoEtag()));
        site_.ClearRequests();
        ASSERT_TRUE(RetryJob(slot_, id));
        if (c.sameVersion) {
            EXPECT_GE(GetReceivedBytes(slot_), kept);  // shown at once, not from zero
        }
        ASSERT_TRUE(WaitForEnd());
        ASSERT_EQ(GetJobState(slot_), JobState::kComplete) << JobErrorName(GetJobError(slot_));
        EXPECT_TRUE(HoldsGenerated(folder_ / name, size));
        const std::vector<std::string> ranges = RangesAsked(path);
        ASSERT_FALSE(ranges.empty());
        EXPECT_NE(ranges.front(), "bytes=0-");  // the first missing byte on
        const bool fromZero = std::find(ranges.begin(), ranges.end(), "bytes=0-") != ranges.end();
        EXPECT_EQ(fromZero, !c.sameVersion);
        site_.ClearRequests();
    }
}

// The kept part goes with the row, with a cancel, and with the engine; a cancelled download
// keeps none.
TEST_F(EngineNetworkTest, KeptPartGoesWhenNoRetryCanCome) {
    enum class Then { kForget, kCancel, kDestroy };
    const struct {
        const char* name;
        Then then;
    } cases[] = {{"forget", Then::kForget}, {"cancel", Then::kCancel}, {"destroy", Then::kDestroy}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string(c.name) + ".mp4";
        const std::string path = GeneratedPath(2 * kMiB);
        auto gate = std::make_shared<demo::Gate>();
        site_.SetFault(path, Faulty().HoldAfter(100000, gate));
        JobId id = kNoJob;
        ASSERT_TRUE(StartTransfer(slot_, QuickParams(2 * kMiB, name), true, &id));
        ASSERT_TRUE(WaitForBytes());
        site_.SetFault(path, Faulty().Status(404));
        ASSERT_TRUE(WaitForEnd());
        ASSERT_EQ(GetJobState(slot_), JobState::kFailed);
        ASSERT_TRUE(std::filesystem::exists(PartFile(name)));
        switch (c.then) {
            case Then::kForget:
                ForgetJob(slot_, id);
                break;
            case Then::kCancel:
                EXPECT_FALSE(CancelJob(slot_, id));  // it had ended: nothing to cancel
                break;
            case Then::kDestroy:
                Destroy(slot_);
                InstallEngine(slot_, EngineSeams{});
                break;
        }
        EXPECT_TRUE(NoFileLeft());
    }
}

}  // namespace
}  // namespace djfetch
