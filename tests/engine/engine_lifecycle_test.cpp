// The engine object over time: empty slot, refused jobs, several jobs at once, Destroy at every
// phase, the counters read from another thread, and the files it writes (a part file beside
// the target, renamed over it when complete).

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include "engine/thread_starter.h"
#include "engine_fixture.h"
#include "held_lookup.h"
#include "loopback_port.h"
#include "text/charset.h"

namespace djfetch {
namespace {

using namespace std::chrono_literals;
constexpr int64_t kMiB = 1 << 20;

// How long `action` takes.
template <typename Action>
std::chrono::milliseconds Timed(Action action) {
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}

TEST(EngineSlotTest, EmptySlotAnswersZeroAndDestroysNothing) {
    DownloadEngineSlot slot;
    EXPECT_EQ(GetSpeed(slot), 0);
    EXPECT_EQ(GetReceivedBytes(slot), 0);
    EXPECT_EQ(GetJobState(slot), JobState::kIdle);
    Destroy(slot);
    Destroy(slot);
    EXPECT_EQ(slot, nullptr);
}

using EngineLifecycleTest = EngineTest;

TEST_F(EngineLifecycleTest, UnsafeFileNamesFailWithoutTouchingTheDisk) {
    const std::string url = GeneratedUrl(4096);
    const std::vector<std::string> savePaths = {
        (folder_ / "new" / "").string(),
        (folder_ / "new" / ".").string(),
        (folder_ / "new" / "..").string(),
        (folder_ / "new" / "a\\b.mp4").string(),
        "",
    };
    for (const std::string& savePath : savePaths) {
        SCOPED_TRACE(savePath);
        DownloadParams params = Params(url, "x", 4);
        params.savePath = savePath;
        EXPECT_FALSE(StartTransfer(slot_, params));
        EXPECT_EQ(GetJobState(slot_), JobState::kFailed);
        EXPECT_EQ(GetJobError(slot_), JobError::kBadTarget);
        EXPECT_FALSE(std::filesystem::exists(folder_ / "new"));
    }
    EXPECT_EQ(RequestCount(GeneratedPath(4096)), 0u);
}

TEST_F(EngineLifecycleTest, OnlyHttpAndHttpsAreFetched) {
    for (const std::string url : {"file:///etc/passwd", "ftp://127.0.0.1/a.mp4", "a.mp4", ""}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(StartTransfer(slot_, Params(url, "a.mp4", 4)));
        EXPECT_EQ(GetJobError(slot_), JobError::kBadUrl);
    }
    EXPECT_TRUE(NoFileLeft());
}

TEST_F(EngineLifecycleTest, MissingFoldersAreCreated) {
    ASSERT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(70000), "a/b/track.mp4", 4)));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(GetJobState(slot_), JobState::kComplete);
    EXPECT_TRUE(HoldsGenerated(folder_ / "a" / "b" / "track.mp4", 70000));
}

TEST_F(EngineLifecycleTest, GbkFileNameBecomesUtf8OnDisk) {
    // Literals here are GBK: the record carries them as the window does. In GBK the euro sign
    // is the lone byte 0x80, which GB18030 (the path charset) does not know by itself.
    struct Row {
        Text gbkName;
        std::string utf8Name;
    };
    const Row rows[] = {
        {"电音舞曲 01.mp4", "\xE7\x94\xB5\xE9\x9F\xB3\xE8\x88\x9E\xE6\x9B\xB2 01.mp4"},
        {"Hit\x80Mix.mp4", "Hit\xE2\x82\xACMix.mp4"},
        {"\x80\x80 \xB5\xE7\x80.mp4", "\xE2\x82\xAC\xE2\x82\xAC \xE7\x94\xB5\xE2\x82\xAC.mp4"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.utf8Name);
        DownloadParams params = Params(GeneratedUrl(70000), "", 4);
        params.savePath = folder_.string() + "/" + row.gbkName;
        // The progress monitor measures the part file under this name.
        EXPECT_EQ(PartFilePath(params.savePath), folder_.string() + "/." + row.gbkName + ".part");
        ASSERT_TRUE(StartTransfer(slot_, params));
        ASSERT_TRUE(WaitForEnd());
        EXPECT_EQ(GetJobState(slot_), JobState::kComplete);
        EXPECT_TRUE(HoldsGenerated(folder_ / row.utf8Name, 70000));
    }
}

// A media URL as the page wrote it, with a blank in its path: the request goes out with %20,
// as a browser's does, and reaches the file.
TEST_F(EngineLifecycleTest, BlankInTheUrlsPathGoesAsEscaped) {
    const int64_t size = kMiB + 5;
    const std::string url =
        site_.MediaBaseUrl() + "djmusic/gen/Hit Mix " + std::to_string(size) + ".bin";
    ASSERT_TRUE(StartTransfer(slot_, Params(url, "track.mp4", 4)));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(GetJobState(slot_), JobState::kComplete) << JobErrorName(GetJobError(slot_));
    EXPECT_TRUE(HoldsGenerated(folder_ / "track.mp4", size));
    const std::vector<demo::RecordedRequest> requests = site_.Requests();
    ASSERT_FALSE(requests.empty());
    for (const auto& request : requests) {
        EXPECT_NE(request.target.find("Hit%20Mix%20"), std::string::npos) << request.target;
    }
}

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteOld(const std::filesystem::path& file) {
    std::ofstream(file, std::ios::binary) << std::string(12345, 'x');
}

TEST_F(EngineLifecycleTest, ExistingFileStaysUntilTheNewOneIsComplete) {
    WriteOld(folder_ / "track.mp4");
    auto gate = std::make_shared<demo::Gate>();
    site_.SetFault(GeneratedPath(kMiB), Faulty().HoldAfter(200000, gate));
    ASSERT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(kMiB), "track.mp4", 1)));
    ASSERT_TRUE(WaitForBytes());
    // Mid-transfer: the old file is as it was, the new bytes go to the full-length part file.
    EXPECT_EQ(ReadAll(folder_ / "track.mp4"), std::string(12345, 'x'));
    EXPECT_EQ(std::filesystem::file_size(folder_ / ".track.mp4.part"),
              static_cast<uintmax_t>(kMiB));
    EXPECT_EQ(GetTotalBytes(slot_), kMiB);
    EXPECT_LT(GetReceivedBytes(slot_), kMiB);
    gate->Open();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_TRUE(HoldsGenerated(folder_ / "track.mp4", kMiB));
    EXPECT_FALSE(std::filesystem::exists(folder_ / ".track.mp4.part"));
}

TEST_F(EngineLifecycleTest, FailedOrCancelledJobLeavesTheExistingFileAndRemovesItsPartFile) {
    struct Row {
        const char* name;
        bool cancel;  // Destroy mid-transfer; else the server fails the job
    };
    for (const Row& row : {Row{"failed", false}, Row{"cancelled", true}}) {
        SCOPED_TRACE(row.name);
        WriteOld(folder_ / "track.mp4");
        auto gate = std::make_shared<demo::Gate>();
        site_.SetFault(GeneratedPath(kMiB),
                       row.cancel ? Faulty().HoldAfter(100000, gate) : Faulty().Status(404));
        ASSERT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(kMiB), "track.mp4", 4)));
        if (row.cancel) {
            ASSERT_TRUE(WaitForBytes());
            Destroy(slot_);
        } else {
            ASSERT_TRUE(WaitForEnd());
            EXPECT_EQ(GetJobState(slot_), JobState::kFailed);
            EXPECT_EQ(GetJobError(slot_), JobError::kHttpStatus);
            EXPECT_EQ(GetHttpStatus(slot_), 404);
        }
        gate->Open();
        EXPECT_EQ(ReadAll(folder_ / "track.mp4"), std::string(12345, 'x'));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);
    }
}

// A server that never answers any attempt is down or mistyped: the job says so after a few
// attempts (the retry delay here is short) instead of after the job-wide limit.
TEST_F(EngineLifecycleTest, HostNeverReachedFailsSoonAsUnreachable) {
    WriteOld(folder_ / "track.mp4");
    const std::string url =
        "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/djmusic/track.mp4";
    ASSERT_TRUE(StartTransfer(slot_, Params(url, "track.mp4", 4)));
    ASSERT_TRUE(WaitForEnd(30s));
    EXPECT_EQ(GetJobState(slot_), JobState::kFailed);
    EXPECT_EQ(GetJobError(slot_), JobError::kConnectFailed);
    EXPECT_EQ(GetSpeed(slot_), 0);
    EXPECT_EQ(ReadAll(folder_ / "track.mp4"), std::string(12345, 'x'));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);
}

TEST_F(EngineLifecycleTest, SecondJobRunsBesideTheFirstAndTheQueriesFollowTheNewest) {
    const int64_t firstSize = 2 * kMiB;
    auto gate = std::make_shared<demo::Gate>();
    ASSERT_TRUE(StartHeldJob(firstSize, "first.mp4", gate));
    ASSERT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(kMiB + 7), "second.mp4", 4)));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(GetJobState(slot_), JobState::kComplete);
    EXPECT_EQ(GetReceivedBytes(slot_), kMiB + 7);
    EXPECT_EQ(GetTotalBytes(slot_), kMiB + 7);
    EXPECT_TRUE(HoldsGenerated(folder_ / "second.mp4", kMiB + 7));
    // The first went on meanwhile and completes once its server lets it.
    EXPECT_TRUE(std::filesystem::exists(folder_ / ".first.mp4.part"));
    gate->Open();
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(folder_ / "first.mp4"); }));
    EXPECT_TRUE(HoldsGenerated(folder_ / "first.mp4", firstSize));
    // The queries still answer for the newest job.
    EXPECT_EQ(GetReceivedBytes(slot_), kMiB + 7);
}

TEST_F(EngineLifecycleTest, SameTargetStartedTwiceIsFetchedOnce) {
    auto gate = std::make_shared<demo::Gate>();
    ASSERT_TRUE(StartHeldJob(kMiB, "track.mp4", gate));
    ASSERT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(kMiB), "track.mp4", 4)));
    EXPECT_EQ(GetJobState(slot_), JobState::kRunning);
    EXPECT_GT(GetReceivedBytes(slot_), 0);  // the running job's figures
    gate->Open();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(GetJobState(slot_), JobState::kComplete);
    EXPECT_TRUE(HoldsGenerated(folder_ / "track.mp4", kMiB));
    // One job: one first request from byte 0 (retries and steals ask for later ranges).
    size_t probes = 0;
    for (const auto& request : site_.Requests()) {
        for (const auto& [name, value] : request.headers) {
            probes +=
                request.target == GeneratedPath(kMiB) && name == "Range" && value == "bytes=0-";
        }
    }
    EXPECT_EQ(probes, 1u);
    // Once that job has ended, the same target starts afresh.
    ASSERT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(70000), "track.mp4", 4)));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_TRUE(HoldsGenerated(folder_ / "track.mp4", 70000));
}

// An older request that comes in after a newer one: its job runs unseen, and a newer job for
// the same name keeps it.
TEST_F(EngineLifecycleTest, UnfollowedRequestRunsBesideAndLeavesTheNewerJobAlone) {
    auto gate = std::make_shared<demo::Gate>();
    ASSERT_TRUE(StartHeldJob(2 * kMiB, "newer.mp4", gate));
    const int64_t followed = GetReceivedBytes(slot_);

    ASSERT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(kMiB + 7), "older.mp4", 4), false));
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(folder_ / "older.mp4"); }));
    EXPECT_TRUE(HoldsGenerated(folder_ / "older.mp4", kMiB + 7));
    // Another URL under the newer job's name starts nothing.
    ASSERT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(70000), "newer.mp4", 4), false));
    EXPECT_EQ(GetJobState(slot_), JobState::kRunning);
    EXPECT_EQ(GetTotalBytes(slot_), 2 * kMiB);
    EXPECT_GE(GetReceivedBytes(slot_), followed);

    gate->Open();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(GetJobState(slot_), JobState::kComplete);
    EXPECT_TRUE(HoldsGenerated(folder_ / "newer.mp4", 2 * kMiB));
}

// Two tracks whose URLs end in the same name: the newest request wins, the older job ends and
// takes its part file with it.
TEST_F(EngineLifecycleTest, SameTargetFromAnotherUrlReplacesTheRunningJob) {
    auto gate = std::make_shared<demo::Gate>();
    ASSERT_TRUE(StartHeldJob(2 * kMiB, "track.mp4", gate));
    const JobId older = GetJobIds(slot_).back();
    ASSERT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(kMiB + 7), "track.mp4", 4)));
    // The older job says it was replaced: nobody cancelled it.
    EXPECT_EQ(GetJobInfo(slot_, older).state, JobState::kFailed);
    EXPECT_EQ(GetJobInfo(slot_, older).error, JobError::kReplaced);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(GetJobState(slot_), JobState::kComplete);
    EXPECT_EQ(GetTotalBytes(slot_), kMiB + 7);
    EXPECT_EQ(GetReceivedBytes(slot_), kMiB + 7);
    EXPECT_TRUE(HoldsGenerated(folder_ / "track.mp4", kMiB + 7));
    // The older job ended before the newer one started: opening its server changes nothing.
    gate->Open();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);
    EXPECT_TRUE(HoldsGenerated(folder_ / "track.mp4", kMiB + 7));
}

TEST_F(EngineLifecycleTest, DestroyCancelsEveryJobAndRemovesTheirPartFiles) {
    auto gate = std::make_shared<demo::Gate>();
    WriteOld(folder_ / "b.mp4");
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) {
        const int64_t size = kMiB + name[0];
        ASSERT_TRUE(StartHeldJob(size, name, gate));
    }
    EXPECT_LT(Timed([&] { Destroy(slot_); }), 1000ms);
    gate->Open();
    EXPECT_EQ(ReadAll(folder_ / "b.mp4"), std::string(12345, 'x'));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);
}

TEST_F(EngineLifecycleTest, NoThreadForTheJobFailsItWithoutACrash) {
    InstallEngine(slot_, [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    EXPECT_FALSE(StartTransfer(slot_, Params(GeneratedUrl(kMiB), "track.mp4", 4)));
    EXPECT_EQ(GetJobState(slot_), JobState::kFailed);
    EXPECT_EQ(GetJobError(slot_), JobError::kTransferError);
    EXPECT_EQ(GetSpeed(slot_), 0);
    EXPECT_TRUE(NoFileLeft());
    Destroy(slot_);
    EXPECT_EQ(slot_, nullptr);
}

TEST_F(EngineLifecycleTest, DeletingThePartFileOrItsFolderFailsTheJob) {
    for (const bool wholeFolder : {false, true}) {
        SCOPED_TRACE(wholeFolder ? "folder" : "part file");
        auto gate = std::make_shared<demo::Gate>();
        ASSERT_TRUE(StartHeldJob(kMiB, "dl/track.mp4", gate));
        if (wholeFolder) {
            std::filesystem::remove_all(folder_ / "dl");
        } else {
            std::filesystem::remove(folder_ / "dl" / ".track.mp4.part");
        }
        gate->Open();
        ASSERT_TRUE(WaitForEnd());
        EXPECT_EQ(GetJobState(slot_), JobState::kFailed);
        EXPECT_EQ(GetJobError(slot_), JobError::kFileError);
        EXPECT_FALSE(std::filesystem::exists(folder_ / "dl" / "track.mp4"));
        EXPECT_EQ(GetSpeed(slot_), 0);
    }
}

// A server that answers ranges with the whole file after its first answer: one connection at a
// time reads the whole body from byte 0 (the others ask again later), never a copy of the
// file's head per connection.
TEST_F(EngineLifecycleTest, OneConnectionAtATimeReadsAWholeBody) {
    const int64_t size = 4 * kMiB;
    auto wholeBodies = std::make_shared<demo::WholeBodyCount>();
    site_.SetFault(GeneratedPath(size),
                   Faulty().IgnoreRangeAfter(1).Throttle(2 * kMiB).CountWholeBodies(wholeBodies));
    ASSERT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(size), "track.mp4", 8)));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(GetJobState(slot_), JobState::kComplete) << JobErrorName(GetJobError(slot_));
    EXPECT_TRUE(HoldsGenerated(folder_ / "track.mp4", size));
    EXPECT_EQ(GetReceivedBytes(slot_), size);
    EXPECT_EQ(wholeBodies->peak.load(), 1);
}

TEST_F(EngineLifecycleTest, OthersFetchARangeWhoseAnswerIsSlow) {
    // The first answer and one range answer only after a pause; the first answer goes on into
    // that range while its request is unanswered, or the free connections split it.
    const int64_t size = 4 * kMiB;
    site_.SetFault(GeneratedPath(size), Faulty().Delay(1500).Times(2));
    ASSERT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(size), "track.mp4", 4)));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(GetJobState(slot_), JobState::kComplete);
    EXPECT_TRUE(HoldsGenerated(folder_ / "track.mp4", size));
    // Bytes the slow answer brought past its moved end were neither written nor counted.
    EXPECT_EQ(GetReceivedBytes(slot_), size);
}

// Destroy while the job is in one of its phases: it returns within a second and leaves no
// file behind.
struct DestroyCase {
    const char* name;
    demo::Fault fault;
    bool waitForBytes;  // destroy only once bytes are on disk
};

void PrintTo(const DestroyCase& row, std::ostream* out) {
    *out << row.name;
}

class EngineDestroyTest : public EngineTest, public ::testing::WithParamInterface<DestroyCase> {};

TEST_P(EngineDestroyTest, StopsWithinOneSecondAndLeavesNothing) {
    const int64_t size = 8 * kMiB;
    site_.SetFault(GeneratedPath(size), GetParam().fault);
    ASSERT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(size), "track.mp4", 20)));
    if (GetParam().waitForBytes) {
        while (GetReceivedBytes(slot_) == 0) {
            std::this_thread::sleep_for(1ms);
        }
    } else {
        // The first request has reached the site, which holds it.
        ASSERT_TRUE(WaitUntil([&] { return RequestCount(GeneratedPath(size)) > 0; }));
    }
    EXPECT_LT(Timed([&] { Destroy(slot_); }), 1000ms);
    EXPECT_EQ(slot_, nullptr);
    EXPECT_TRUE(NoFileLeft());
}

INSTANTIATE_TEST_SUITE_P(
    Phases, EngineDestroyTest,
    ::testing::Values(DestroyCase{"DuringTheSizeProbe", Faulty().Delay(5000), false},
                      DestroyCase{"WhileNoAnswerComes", Faulty().Hang(), false},
                      DestroyCase{"MidBody", Faulty().Throttle(512 * 1024), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineLifecycleTest, DestroyAfterTheEndKeepsTheFile) {
    ASSERT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(kMiB), "track.mp4", 4)));
    ASSERT_TRUE(WaitForEnd());
    Destroy(slot_);
    EXPECT_TRUE(HoldsGenerated(folder_ / "track.mp4", kMiB));
}

TEST_F(EngineLifecycleTest, DestroyRightAfterStartNeverCrashes) {
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(kMiB), "track.mp4", 20)));
        std::this_thread::sleep_for(std::chrono::milliseconds(i));
        Destroy(slot_);
        // Either finished in time or removed: never a partial file.
        if (std::filesystem::exists(folder_ / "track.mp4")) {
            EXPECT_TRUE(HoldsGenerated(folder_ / "track.mp4", kMiB));
            std::filesystem::remove(folder_ / "track.mp4");
        }
    }
}

// A host lookup that never ends until released: the engine stops without waiting for libcurl's
// resolver thread, so Destroy returns while the lookup is still held.
TEST_F(EngineLifecycleTest, DestroyDuringAHeldHostLookupReturnsAtOnce) {
    HeldLookup lookup("held-lookup.invalid");
    ASSERT_TRUE(StartTransfer(slot_, Params("http://held-lookup.invalid/a.mp4", "track.mp4", 4)));
    ASSERT_TRUE(lookup.WaitUntilHeld());
    Destroy(slot_);
    EXPECT_TRUE(lookup.StillHeld());
    EXPECT_TRUE(NoFileLeft());
}

TEST_F(EngineLifecycleTest, CountersSeenFromAnotherThreadNeverGoDown) {
    const int64_t size = 16 * kMiB + 3;
    ASSERT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(size), "track.mp4", 20)));
    std::atomic<bool> wentDown{false};
    std::atomic<bool> negativeSpeed{false};
    std::thread reader([&] {
        int64_t last = 0;
        while (GetJobState(slot_) == JobState::kRunning) {
            const int64_t received = GetReceivedBytes(slot_);
            wentDown = wentDown || received < last;
            negativeSpeed = negativeSpeed || GetSpeed(slot_) < 0;
            last = received;
            std::this_thread::sleep_for(1ms);
        }
    });
    reader.join();
    EXPECT_EQ(GetJobState(slot_), JobState::kComplete);
    EXPECT_FALSE(wentDown);
    EXPECT_FALSE(negativeSpeed);
    EXPECT_EQ(GetReceivedBytes(slot_), size);
    EXPECT_TRUE(HoldsGenerated(folder_ / "track.mp4", size));
}

TEST_F(EngineLifecycleTest, SpeedShowsWhileBytesFlow) {
    const int64_t size = 4 * kMiB;
    site_.SetFault(GeneratedPath(size), Faulty().Throttle(512 * 1024));
    ASSERT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(size), "track.mp4", 4)));
    int64_t best = 0;
    while (GetJobState(slot_) == JobState::kRunning) {
        best = std::max(best, GetSpeed(slot_));
        std::this_thread::sleep_for(5ms);
    }
    // Four connections at 512 KiB/s: about 2048 KiB/s, the figure is 250 per KiB/s.
    EXPECT_GT(best, 250 * 1024);
    EXPECT_LT(best, 250 * 4096);
    // The completed job keeps its last figure for the final progress line.
    EXPECT_EQ(GetJobState(slot_), JobState::kComplete);
    EXPECT_GT(GetSpeed(slot_), 250 * 512);
}

TEST_F(EngineLifecycleTest, FinalRateIsWhatArrivedOverTheLastSecond) {
    // One connection holds before its last 512 KiB until the rate reads 0 (a second without a
    // byte), then brings them at once: whatever the blocks written at the end, the last second
    // brought 512 KiB. The window's oldest sample may be a sampling step older than a second,
    // which can only lower the figure.
    const int64_t size = 2 * kMiB;
    const int64_t tail = 512 * 1024;
    auto gate = std::make_shared<demo::Gate>();
    site_.SetFault(GeneratedPath(size), Faulty().HoldAfter(size - tail, gate));
    ASSERT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(size), "track.mp4", 1)));
    ASSERT_TRUE(WaitUntil([&] { return GetReceivedBytes(slot_) == size - tail; }));
    // The rate shows the bytes before the hold for a second, then reads 0.
    ASSERT_TRUE(WaitUntil([&] { return GetSpeed(slot_) > 0; }));
    ASSERT_TRUE(WaitUntil([&] { return GetSpeed(slot_) == 0; }));
    gate->Open();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(GetJobState(slot_), JobState::kComplete);
    EXPECT_LE(GetSpeed(slot_), 250 * 512);
    EXPECT_GE(GetSpeed(slot_), 250 * 512 * 2 / 3);
}

}  // namespace
}  // namespace djfetch
