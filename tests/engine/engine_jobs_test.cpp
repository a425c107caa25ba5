// Jobs by id (each answers for itself, is cancelled or retried alone) and the queue: at most
// three jobs transfer at once, later ones wait in the order asked for without touching the
// site or the disk.

#include <algorithm>
#include <atomic>
#include <fstream>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "engine/connection_budget.h"
#include "engine_fixture.h"

namespace djfetch {
namespace {

using namespace std::chrono_literals;
constexpr int64_t kMiB = 1 << 20;

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteOld(const std::filesystem::path& file) {
    std::ofstream(file, std::ios::binary) << std::string(12345, 'x');
}

class EngineJobsTest : public EngineTest {
protected:
    JobInfo Info(JobId id) const { return GetJobInfo(slot_, id); }

    bool WaitForJob(JobId id) {
        return WaitUntil([&] { return Ended(Info(id).state); }, 60s);
    }

    // Starts a job for the generated file of `size` under `name`, which the site holds after
    // its first 100,000 bytes until `gate` opens; kNoJob unless it started and bytes arrived.
    JobId StartHeld(int64_t size, const std::string& name, const std::shared_ptr<demo::Gate>& gate,
                    int threads = 4) {
        site_.SetFault(GeneratedPath(size), Faulty().HoldAfter(100000, gate));
        JobId id = kNoJob;
        if (!StartTransfer(slot_, Params(GeneratedUrl(size), name, threads), true, &id) ||
            !WaitUntil([&] { return Info(id).receivedBytes > 0; })) {
            return kNoJob;
        }
        return id;
    }

    // Fills every transfer place with a held job (sizes 2 MiB + i); their gates open on
    // scope exit at the latest.
    std::vector<JobId> FillPlaces() {
        std::vector<JobId> ids;
        for (int i = 0; i < kMaxTransferringJobs; ++i) {
            ids.push_back(
                StartHeld(2 * kMiB + i, "held" + std::to_string(i) + ".mp4", placeGates_[i]));
        }
        return ids;
    }

    void OpenPlaces() {
        for (const auto& gate : placeGates_) {
            gate->Open();
        }
    }

    // A job for the generated file of `size` that waits for a place.
    JobId StartQueued(int64_t size, const std::string& name, bool follow = true) {
        JobId id = kNoJob;
        EXPECT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(size), name, 4), follow, &id));
        EXPECT_EQ(Info(id).state, JobState::kQueued);
        return id;
    }

    std::vector<std::shared_ptr<demo::Gate>> placeGates_ = {std::make_shared<demo::Gate>(),
                                                            std::make_shared<demo::Gate>(),
                                                            std::make_shared<demo::Gate>()};
};

TEST(EngineJobsSlotTest, EmptySlotKnowsNoJob) {
    DownloadEngineSlot slot;
    EXPECT_TRUE(GetJobIds(slot).empty());
    EXPECT_EQ(GetJobInfo(slot, 1).id, kNoJob);
    EXPECT_FALSE(CancelJob(slot, 1));
    EXPECT_FALSE(RetryJob(slot, 1));
    EXPECT_EQ(slot, nullptr);
}

TEST_F(EngineJobsTest, EachJobAnswersForItselfById) {
    auto gate = std::make_shared<demo::Gate>();
    const JobId held = StartHeld(2 * kMiB, "held.mp4", gate);
    ASSERT_NE(held, kNoJob);
    JobId quick = kNoJob;
    JobId refused = kNoJob;
    ASSERT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(kMiB + 7), "quick.mp4", 4), true, &quick));
    EXPECT_FALSE(
        StartTransfer(slot_, Params("ftp://127.0.0.1/a.mp4", "a.mp4", 4), false, &refused));
    ASSERT_TRUE(WaitForJob(quick));
    EXPECT_EQ(GetJobIds(slot_), (std::vector<JobId>{held, quick, refused}));
    EXPECT_LT(held, quick);
    EXPECT_LT(quick, refused);

    const JobInfo done = Info(quick);
    EXPECT_EQ(done.id, quick);
    EXPECT_EQ(done.state, JobState::kComplete);
    EXPECT_EQ(done.receivedBytes, kMiB + 7);
    EXPECT_EQ(done.totalBytes, kMiB + 7);
    EXPECT_EQ(done.savePath, Params(GeneratedUrl(kMiB + 7), "quick.mp4", 4).savePath);
    EXPECT_EQ(done.sourceUrl, GeneratedUrl(kMiB + 7));
    EXPECT_TRUE(HoldsGenerated(folder_ / "quick.mp4", kMiB + 7));

    const JobInfo running = Info(held);
    EXPECT_EQ(running.state, JobState::kRunning);
    EXPECT_EQ(running.totalBytes, 2 * kMiB);
    EXPECT_GT(running.receivedBytes, 0);
    EXPECT_LT(running.receivedBytes, 2 * kMiB);

    const JobInfo refusal = Info(refused);
    EXPECT_EQ(refusal.state, JobState::kFailed);
    EXPECT_EQ(refusal.error, JobError::kBadUrl);
    EXPECT_EQ(refusal.sourceUrl, "ftp://127.0.0.1/a.mp4");
    for (const JobId unknown : {kNoJob, refused + 1, JobId{-1}}) {
        EXPECT_EQ(Info(unknown).id, kNoJob);
        EXPECT_EQ(Info(unknown).state, JobState::kIdle);
    }
    // The queries follow the newest followed job, not the unfollowed refusal.
    EXPECT_EQ(GetJobState(slot_), JobState::kComplete);
    EXPECT_EQ(GetReceivedBytes(slot_), kMiB + 7);

    // The same file asked for again is served by the held job: its id, no new record.
    JobId again = kNoJob;
    ASSERT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(2 * kMiB), "held.mp4", 4), true, &again));
    EXPECT_EQ(again, held);
    EXPECT_EQ(GetJobIds(slot_).size(), 3u);
    EXPECT_EQ(GetJobState(slot_), JobState::kRunning);
    gate->Open();
    ASSERT_TRUE(WaitForJob(held));
    EXPECT_EQ(Info(held).state, JobState::kComplete);
    EXPECT_TRUE(HoldsGenerated(folder_ / "held.mp4", 2 * kMiB));
}

TEST_F(EngineJobsTest, CancelledJobEndsAloneWhileTheOtherCompletes) {
    WriteOld(folder_ / "a.mp4");
    auto gateA = std::make_shared<demo::Gate>();
    auto gateB = std::make_shared<demo::Gate>();
    const JobId a = StartHeld(2 * kMiB, "a.mp4", gateA);
    const JobId b = StartHeld(2 * kMiB + 1, "b.mp4", gateB);
    ASSERT_NE(a, kNoJob);
    ASSERT_NE(b, kNoJob);

    ASSERT_TRUE(CancelJob(slot_, a));
    // Ended by the time the call returns: part file gone, the older complete file untouched.
    EXPECT_EQ(Info(a).state, JobState::kFailed);
    EXPECT_EQ(Info(a).error, JobError::kCancelled);
    EXPECT_EQ(Info(a).speed, 0);
    EXPECT_FALSE(std::filesystem::exists(folder_ / ".a.mp4.part"));
    EXPECT_EQ(ReadAll(folder_ / "a.mp4"), std::string(12345, 'x'));
    EXPECT_FALSE(CancelJob(slot_, a));
    EXPECT_FALSE(CancelJob(slot_, b + 1));
    EXPECT_EQ(Info(b).state, JobState::kRunning);

    gateB->Open();
    ASSERT_TRUE(WaitForJob(b));
    EXPECT_EQ(Info(b).state, JobState::kComplete);
    EXPECT_TRUE(HoldsGenerated(folder_ / "b.mp4", 2 * kMiB + 1));
    EXPECT_FALSE(CancelJob(slot_, b));  // complete: nothing to stop, the file stays
    EXPECT_TRUE(HoldsGenerated(folder_ / "b.mp4", 2 * kMiB + 1));
    gateA->Open();
    EXPECT_EQ(ReadAll(folder_ / "a.mp4"), std::string(12345, 'x'));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 2);
}

// A job that failed or was cancelled starts again under its id once the site is mended, while
// the queries stay with the job they follow.
TEST_F(EngineJobsTest, RetriedJobCompletesUnderItsId) {
    struct Row {
        const char* name;
        demo::Fault fault;
        bool cancel;  // cancelled once bytes arrived; else the fault fails it
        JobError error;
    };
    auto gate = std::make_shared<demo::Gate>();
    const Row rows[] = {
        {"refused by the server", Faulty().Status(404), false, JobError::kHttpStatus},
        {"cancelled", Faulty().HoldAfter(100000, gate), true, JobError::kCancelled},
    };
    int64_t size = kMiB;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        size += 3;
        const std::string name = "track" + std::to_string(size) + ".mp4";
        site_.SetFault(GeneratedPath(size), row.fault);
        JobId id = kNoJob;
        ASSERT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(size), name, 4), true, &id));
        if (row.cancel) {
            ASSERT_TRUE(WaitUntil([&] { return Info(id).receivedBytes > 0; }));
            ASSERT_TRUE(CancelJob(slot_, id));
        }
        ASSERT_TRUE(WaitForJob(id));
        EXPECT_EQ(Info(id).state, JobState::kFailed);
        EXPECT_EQ(Info(id).error, row.error);
        // A newer job takes the queries.
        ASSERT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(70000), "other.mp4", 4)));
        ASSERT_TRUE(WaitForEnd());
        const size_t jobs = GetJobIds(slot_).size();

        site_.ClearFaults();
        ASSERT_TRUE(RetryJob(slot_, id));
        EXPECT_FALSE(RetryJob(slot_, id));  // it has not failed (again)
        ASSERT_TRUE(WaitForJob(id));
        const JobInfo info = Info(id);
        EXPECT_EQ(info.state, JobState::kComplete);
        EXPECT_EQ(info.error, JobError::kNone);
        EXPECT_EQ(info.httpStatus, 0);
        EXPECT_EQ(info.receivedBytes, size);
        EXPECT_TRUE(HoldsGenerated(folder_ / name, size));
        EXPECT_EQ(GetJobIds(slot_).size(), jobs);
        EXPECT_EQ(GetReceivedBytes(slot_), 70000);
    }
    gate->Open();
}

TEST_F(EngineJobsTest, RetryIsRefusedWhileItCannotStart) {
    // A request that was refused is refused again, for the same reason.
    JobId badUrl = kNoJob;
    EXPECT_FALSE(StartTransfer(slot_, Params("ftp://127.0.0.1/a.mp4", "a.mp4", 4), true, &badUrl));
    EXPECT_FALSE(RetryJob(slot_, badUrl));
    EXPECT_EQ(Info(badUrl).error, JobError::kBadUrl);
    EXPECT_FALSE(RetryJob(slot_, badUrl + 1));

    // A failed job whose name a newer job (another URL) is fetching: the retry yields to it
    // and the record stays as it ended; once that job is done the retry runs.
    site_.SetFault(GeneratedPath(kMiB), Faulty().Status(404));
    JobId failed = kNoJob;
    ASSERT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(kMiB), "t.mp4", 4), true, &failed));
    ASSERT_TRUE(WaitForJob(failed));
    auto gate = std::make_shared<demo::Gate>();
    const JobId newer = StartHeld(2 * kMiB, "t.mp4", gate);
    ASSERT_NE(newer, kNoJob);
    site_.SetFault(GeneratedPath(kMiB), demo::Fault{});
    EXPECT_FALSE(RetryJob(slot_, failed));
    EXPECT_EQ(Info(failed).state, JobState::kFailed);
    EXPECT_EQ(Info(failed).error, JobError::kHttpStatus);
    EXPECT_EQ(Info(failed).httpStatus, 404);
    gate->Open();
    ASSERT_TRUE(WaitForJob(newer));
    ASSERT_TRUE(RetryJob(slot_, failed));
    ASSERT_TRUE(WaitForJob(failed));
    EXPECT_EQ(Info(failed).state, JobState::kComplete);
    EXPECT_TRUE(HoldsGenerated(folder_ / "t.mp4", kMiB));
}

// Six jobs, each held by the site after its first bytes until the test opens its gate. One
// connection per job: a connection the engine closes early (a stolen range's) would stay
// counted by the held site and blur the count of files served at once.
TEST_F(EngineJobsTest, AtMostThreeTransferAndTheRestStartInTheOrderAskedFor) {
    constexpr int kJobs = 6;
    std::vector<std::shared_ptr<demo::Gate>> gates;
    std::vector<JobId> ids;
    std::vector<int64_t> sizes;
    for (int i = 0; i < kJobs; ++i) {
        sizes.push_back(kMiB + 1000 * i);
        gates.push_back(std::make_shared<demo::Gate>());
        site_.SetFault(GeneratedPath(sizes[i]), Faulty().HoldAfter(100000, gates[i]));
        JobId id = kNoJob;
        ASSERT_TRUE(StartTransfer(
            slot_, Params(GeneratedUrl(sizes[i]), "t" + std::to_string(i) + ".mp4", 1), true, &id));
        ids.push_back(id);
    }
    const auto started = [&](int i) { return Info(ids[i]).receivedBytes > 0; };
    const auto waiting = [&](int i) {
        const JobInfo info = Info(ids[i]);
        return info.state == JobState::kQueued && info.receivedBytes == 0 &&
               info.totalBytes == -1 && RequestCount(GeneratedPath(sizes[i])) == 0 &&
               !std::filesystem::exists(folder_ / ("t" + std::to_string(i) + ".mp4")) &&
               !std::filesystem::exists(folder_ / (".t" + std::to_string(i) + ".mp4.part"));
    };
    for (int i = 0; i < kMaxTransferringJobs; ++i) {
        ASSERT_TRUE(WaitUntil([&] { return started(i); })) << i;
    }
    for (int i = kMaxTransferringJobs; i < kJobs; ++i) {
        EXPECT_TRUE(waiting(i)) << i;
    }
    // The queries follow the newest job, which waits.
    EXPECT_EQ(GetJobState(slot_), JobState::kQueued);
    EXPECT_EQ(GetReceivedBytes(slot_), 0);
    EXPECT_EQ(GetTotalBytes(slot_), -1);
    EXPECT_EQ(GetSpeed(slot_), 0);

    // Whichever running job ends, the next one asked for takes its place.
    const int endOrder[] = {1, 2, 0};
    for (int k = 0; k < kMaxTransferringJobs; ++k) {
        gates[endOrder[k]]->Open();
        ASSERT_TRUE(WaitForJob(ids[endOrder[k]]));
        const int next = kMaxTransferringJobs + k;
        ASSERT_TRUE(WaitUntil([&] { return started(next); })) << next;
        for (int later = next + 1; later < kJobs; ++later) {
            EXPECT_TRUE(waiting(later)) << later;
        }
    }
    for (const auto& gate : gates) {
        gate->Open();
    }
    for (int i = 0; i < kJobs; ++i) {
        ASSERT_TRUE(WaitForJob(ids[i]));
        EXPECT_EQ(Info(ids[i]).state, JobState::kComplete) << i;
        EXPECT_TRUE(HoldsGenerated(folder_ / ("t" + std::to_string(i) + ".mp4"), sizes[i]));
    }
    EXPECT_EQ(site_.PeakFilesServed(), kMaxTransferringJobs);
    EXPECT_EQ(GetJobState(slot_), JobState::kComplete);
    EXPECT_EQ(GetReceivedBytes(slot_), sizes.back());
}

TEST_F(EngineJobsTest, CancelledWaitingJobNeverReachesTheSite) {
    const std::vector<JobId> places = FillPlaces();
    ASSERT_EQ(std::count(places.begin(), places.end(), kNoJob), 0);
    const JobId cancelled = StartQueued(kMiB + 1, "cancelled.mp4");
    const JobId next = StartQueued(kMiB + 2, "next.mp4");
    ASSERT_TRUE(CancelJob(slot_, cancelled));
    EXPECT_EQ(Info(cancelled).state, JobState::kFailed);
    EXPECT_EQ(Info(cancelled).error, JobError::kCancelled);
    EXPECT_FALSE(CancelJob(slot_, cancelled));
    // The newest job still waits; the queries say so.
    EXPECT_EQ(GetJobState(slot_), JobState::kQueued);

    placeGates_[0]->Open();
    ASSERT_TRUE(WaitForJob(next));
    EXPECT_EQ(Info(next).state, JobState::kComplete);
    EXPECT_TRUE(HoldsGenerated(folder_ / "next.mp4", kMiB + 2));
    OpenPlaces();
    for (const JobId id : places) {
        ASSERT_TRUE(WaitForJob(id));
    }
    EXPECT_EQ(RequestCount(GeneratedPath(kMiB + 1)), 0u);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "cancelled.mp4"));
    EXPECT_FALSE(std::filesystem::exists(folder_ / ".cancelled.mp4.part"));
}

// The same-name rules hold for a waiting job as for a running one.
TEST_F(EngineJobsTest, WaitingJobFollowsTheSameUrlAndYieldsToAnother) {
    const std::vector<JobId> places = FillPlaces();
    ASSERT_EQ(std::count(places.begin(), places.end(), kNoJob), 0);
    const JobId waiting = StartQueued(kMiB + 1, "t.mp4");
    const size_t jobs = GetJobIds(slot_).size();

    JobId served = kNoJob;
    ASSERT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(kMiB + 1), "t.mp4", 4), true, &served));
    EXPECT_EQ(served, waiting);
    // An older request for another file under that name leaves the waiting job alone.
    ASSERT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(kMiB + 2), "t.mp4", 4), false, &served));
    EXPECT_EQ(served, waiting);
    EXPECT_EQ(GetJobIds(slot_).size(), jobs);
    EXPECT_EQ(Info(waiting).state, JobState::kQueued);

    // A newer one replaces it.
    const JobId newer = StartQueued(kMiB + 3, "t.mp4");
    EXPECT_NE(newer, waiting);
    EXPECT_EQ(Info(waiting).state, JobState::kFailed);
    EXPECT_EQ(Info(waiting).error, JobError::kReplaced);
    OpenPlaces();
    ASSERT_TRUE(WaitForJob(newer));
    EXPECT_EQ(Info(newer).state, JobState::kComplete);
    EXPECT_TRUE(HoldsGenerated(folder_ / "t.mp4", kMiB + 3));
    EXPECT_EQ(RequestCount(GeneratedPath(kMiB + 1)), 0u);
    EXPECT_EQ(RequestCount(GeneratedPath(kMiB + 2)), 0u);
}

// What StartTransfer refuses it refuses at once, also when the job would have to wait.
TEST_F(EngineJobsTest, RefusalsComeAtOnceWhileEveryPlaceIsTaken) {
    const std::vector<JobId> places = FillPlaces();
    ASSERT_EQ(std::count(places.begin(), places.end(), kNoJob), 0);
    std::ofstream(folder_ / "file-not-folder").put('x');
    const struct {
        const char* name;
        std::string url;
        std::string savePath;
        JobError error;
    } rows[] = {
        {"not http", "ftp://127.0.0.1/a.mp4", (folder_ / "a.mp4").string(), JobError::kBadUrl},
        {"no plain name", GeneratedUrl(kMiB), (folder_ / "..").string(), JobError::kBadTarget},
        {"no folder", GeneratedUrl(kMiB), (folder_ / "file-not-folder" / "a.mp4").string(),
         JobError::kFileError},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DownloadParams params = Params(row.url, "", 4);
        params.savePath = row.savePath;
        JobId id = kNoJob;
        EXPECT_FALSE(StartTransfer(slot_, params, true, &id));
        EXPECT_EQ(Info(id).state, JobState::kFailed);
        EXPECT_EQ(Info(id).error, row.error);
        EXPECT_EQ(GetJobError(slot_), row.error);
    }
    OpenPlaces();
    EXPECT_EQ(RequestCount(GeneratedPath(kMiB)), 0u);
}

TEST_F(EngineJobsTest, DestroyEndsWaitingJobsToo) {
    const std::vector<JobId> places = FillPlaces();
    ASSERT_EQ(std::count(places.begin(), places.end(), kNoJob), 0);
    StartQueued(kMiB + 1, "w1.mp4");
    StartQueued(kMiB + 2, "w2.mp4");
    const auto start = std::chrono::steady_clock::now();
    Destroy(slot_);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(slot_, nullptr);
    OpenPlaces();
    EXPECT_TRUE(NoFileLeft());
    EXPECT_EQ(RequestCount(GeneratedPath(kMiB + 1)), 0u);
    EXPECT_EQ(RequestCount(GeneratedPath(kMiB + 2)), 0u);
}

// Cancels land at every moment of short jobs' lives, the last byte and the rename included:
// CancelJob says true exactly when the job ended cancelled, and then left no file.
TEST_F(EngineJobsTest, CancelSaysTrueOnlyForAJobThatEndedCancelled) {
    int cancelled = 0;
    for (int i = 0; i < 150; ++i) {
        const std::string name = "race" + std::to_string(i) + ".mp4";
        JobId id = kNoJob;
        ASSERT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(200000 + i), name, 2), true, &id));
        // Only spreads the cancels over the job's life; no outcome depends on it.
        std::this_thread::sleep_for(std::chrono::microseconds(40 * (i % 50)));
        const bool said = CancelJob(slot_, id);
        ASSERT_TRUE(WaitForJob(id));
        const JobInfo info = Info(id);
        const bool endedCancelled =
            info.state == JobState::kFailed && info.error == JobError::kCancelled;
        EXPECT_EQ(said, endedCancelled) << "job " << i << ": " << JobErrorName(info.error);
        EXPECT_EQ(std::filesystem::exists(folder_ / name), info.state == JobState::kComplete);
        cancelled += said ? 1 : 0;
    }
    RecordProperty("cancelled", cancelled);
}

// Retries and cancels from several threads at once against jobs that fail as soon as they are
// answered: every call on a job that has ended, is being retried or never started is safe, and
// each job still ends failed, with no file left.
TEST_F(EngineJobsTest, RacingRetriesAndCancelsOnJobsThatEndAtOnce) {
    constexpr int kJobs = 3;
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::vector<JobId> ids;
    for (int i = 0; i < kJobs; ++i) {
        site_.SetFault(GeneratedPath(100000 + i), Faulty().Status(404));
        JobId id = kNoJob;
        StartTransfer(slot_,
                      Params(GeneratedUrl(100000 + i), "gone" + std::to_string(i) + ".mp4", 4),
                      true, &id);
        ASSERT_NE(id, kNoJob);
        ids.push_back(id);
    }
    ids.push_back(ids.back() + 1);  // never started
    std::latch go(kThreads);
    std::atomic<int> retried{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            go.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round) {
                const JobId id = ids[static_cast<size_t>(round / 4 + t) % ids.size()];
                if ((round + t) % 4 != 0) {
                    retried += RetryJob(slot_, id) ? 1 : 0;
                } else {
                    CancelJob(slot_, id);
                }
                GetJobInfo(slot_, id);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < kJobs; ++i) {
        ASSERT_TRUE(WaitForJob(ids[static_cast<size_t>(i)]));
        const JobInfo info = Info(ids[static_cast<size_t>(i)]);
        EXPECT_EQ(info.state, JobState::kFailed);
        EXPECT_TRUE(info.error == JobError::kHttpStatus || info.error == JobError::kCancelled)
            << JobErrorName(info.error);
    }
    EXPECT_EQ(Info(ids.back()).id, kNoJob);
    EXPECT_TRUE(NoFileLeft());
    RecordProperty("retried", retried.load());
}

}  // namespace
}  // namespace djfetch
