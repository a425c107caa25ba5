// Every row downloads one resource from the demo site, maybe with a fault on its path, and
// ends with one of two checks: the file equals the served bytes, or the job failed and left
// nothing on disk. Rows about speed under faults also bound the time the job took; rows run
// with the product's retry delay where a back-off would show in that time.

#include <chrono>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace djfetch {
namespace {

constexpr int64_t kMiB = 1 << 20;
constexpr int64_t kPrime = 1000003;

enum class Route {
    kDirect,         // the generated file itself
    kRedirect,       // a path that redirects to it
    kRedirectLoop,   // a path that redirects to itself
    kRedirectToFtp,  // a redirect to another scheme
};

enum class Limits {
    kTest,       // the fixture's: 5 s to the first byte, 3 s of silence
    kQuick,      // silence and give-up rows: 1 s to the first byte, 0.8 s of silence
    kLongStall,  // the product's 20 s of silence: only hedging ends a silent tail early
    kSlowRetry,  // the product's 1 s first back-off step
    kNoBackOff,  // a back-off step of ten minutes: the row completes only if none is taken
};

struct MatrixCase {
    const char* name;
    int64_t size;
    int threads;
    demo::Fault fault;  // on the path asked for
    bool completes;
    Route route = Route::kDirect;
    size_t maxRequests = 0;            // when set: requests to the file's path allowed
    Limits limits = Limits::kTest;     // time-outs of the job
    int64_t resumesAt = -1;            // when set: some request asks for a range from this byte on
    double maxSeconds = 0;             // when set: the job ends within this many seconds
    JobError error = JobError::kNone;  // when set: why the job failed
    int64_t askedOnceAt = -1;          // when set: one request only asks for a range from here
    // When set: every answer holds after its first bytes until this many requests have come, so
    // the first connection cannot bring the whole file before the others ask on a busy machine.
    size_t heldUntilRequests = 0;
};

const std::vector<MatrixCase>& Cases() {
    static const std::vector<MatrixCase> cases = {
        // Sizes and connection counts.
        {"Empty", 0, 4, {}, true},
        {"OneByte", 1, 4, {}, true},
        {"BelowOnePage", 4095, 4, {}, true},
        {"MiBPlusOneOneConnection", kMiB + 1, 1, {}, true, Route::kDirect, 1},
        {"MiBPlusOneFourConnections", kMiB + 1, 4, {}, true},
        {"MiBPlusOneTwentyConnections", kMiB + 1, 20, {}, true},
        {"PrimeZeroConnections", kPrime, 0, {}, true, Route::kDirect, 1},
        {"PrimeNegativeConnections", kPrime, -3, {}, true, Route::kDirect, 1},
        {"PrimeThousandConnections", kPrime, 1000, {}, true},
        {"SixtyFourMiB", 64 * kMiB, 20, {}, true},
        // Ranges the server gets wrong.
        {"RangeIgnored", kMiB + 1, 8, Faulty().IgnoreRange(), true, Route::kDirect, 1},
        {"RangeIgnoredOnRetry", kMiB + 1, 1, Faulty().Drop(300000).Times(1).IgnoreRange(), true},
        // An unwanted whole body is dropped and its range asked for again at once.
        {"RangeIgnoredEverySecondRequest", 4 * kMiB + 1, 8, Faulty().IgnoreRangeEvery(2), true,
         Route::kDirect, 0, Limits::kNoBackOff},
        // The same wrong range twice is final: no minute of retries.
        {"WrongContentRangeAlways", kMiB + 1, 4, Faulty().WrongRange(), false, Route::kDirect, 0,
         Limits::kSlowRetry, -1, 5, JobError::kBadResponse},
        {"WrongContentRangeOnce", kMiB + 1, 4, Faulty().Times(1).WrongRange(), true},
        {"MoreBytesThanTheRangeAtFirst", kMiB + 1, 4, Faulty().Extra(5).Times(2), true},
        {"MoreBytesThanTheRangeAlways", kMiB + 1, 4, Faulty().Extra(5), false, Route::kDirect, 0,
         Limits::kQuick},
        // Without a length the surplus shows only in the body: the range's own bytes are kept,
        // the filler past its end is never written.
        {"MoreBytesThanTheRangeUnannounced", kMiB + 1, 4, Faulty().Extra(5).NoLength(), true},
        {"SizeChangesBetweenRequests", kMiB + 1, 4, Faulty().GrowAfter(1), false, Route::kDirect, 0,
         Limits::kTest, -1, 0, JobError::kNone, -1, 2},
        {"SizeChangesAfterTheJob", kMiB + 1, 4, Faulty().GrowAfter(1000), true},
        // Connections that drop or go silent. An attempt that brought bytes is re-issued at
        // once, so drops after progress cost no back-off; only a job where no byte arrives for
        // three time-outs gives up.
        {"DroppedOnce", kMiB + 1, 4, Faulty().Drop(100000).Times(1), true},
        {"DroppedAlwaysAfterProgress", kMiB + 1, 4, Faulty().Drop(100000), true},
        {"DroppedAlwaysEarly", kMiB + 1, 4, Faulty().Drop(1000), true},
        {"DroppedEvery16KiB", kMiB, 4, Faulty().Drop(16 << 10), true, Route::kDirect, 0,
         Limits::kTest, -1, 8},
        {"DroppedBeforeAnyByte", 4095, 2, Faulty().Drop(0), false, Route::kDirect, 0,
         Limits::kQuick},
        // A head and never a body: a few in a row end the job within seconds (the back-off
        // steps of 1 s and 2 s), not after the job-wide minute; two in a row do not.
        {"HeadWithoutBodyAlways", kMiB + 1, 4, Faulty().Drop(0), false, Route::kDirect, 0,
         Limits::kSlowRetry, -1, 8, JobError::kNoBody},
        {"HeadWithoutBodyTwice", kMiB + 1, 4, Faulty().Drop(0).Times(2), true, Route::kDirect, 0,
         Limits::kSlowRetry},
        {"SilentBeforeHeadersOnce", kMiB + 1, 4, Faulty().Delay(4000).Times(1), true,
         Route::kDirect, 0, Limits::kQuick},
        {"NeverAnswers", kMiB + 1, 4, Faulty().Hang(), false, Route::kDirect, 0, Limits::kQuick},
        {"HeadersThenSilence", kMiB + 1, 4, Faulty().SilentAfter(0), false, Route::kDirect, 0,
         Limits::kQuick},
        {"HeadersThenSilenceOnce", kMiB + 1, 4, Faulty().SilentAfter(0).Times(1), true,
         Route::kDirect, 0, Limits::kQuick},
        {"BodyThenSilenceOnce", kMiB + 1, 4, Faulty().SilentAfter(100000).Times(1), true,
         Route::kDirect, 0, Limits::kQuick, 100000},
        // The last range sends half, then stays open and silent: a free connection asks for
        // its rest after about 2 s instead of waiting out the 20 s stall time-out.
        {"LastRangeSilentOnce", 4 * kMiB, 20, Faulty().TailSilentAfter(100000), true,
         Route::kDirect, 0, Limits::kLongStall, -1, 10},
        // Error statuses.
        {"NotFound", kMiB + 1, 4, Faulty().Status(404), false, Route::kDirect, 1},
        {"ServiceUnavailableOnce", kMiB + 1, 4, Faulty().Status(503).Times(1), true},
        {"ServiceUnavailableAlways", kMiB + 1, 4, Faulty().Status(503), false, Route::kDirect, 0,
         Limits::kQuick},
        // A server that takes two connections at once and turns the rest away: the job runs
        // on the two, within 3 times the time they need (2 s at 1 MiB/s each; 2.5 s at
        // 200 KiB/s each).
        {"TwoConnectionsAllowedRestClosed", 4 * kMiB, 20, Faulty().MaxConcurrent(2).Throttle(kMiB),
         true, Route::kDirect, 0, Limits::kTest, -1, 6},
        {"TwoConnectionsAllowedRest503", 4 * kMiB, 20,
         Faulty().MaxConcurrent(2).OverLimitStatus(503).Throttle(kMiB), true, Route::kDirect, 0,
         Limits::kTest, -1, 6},
        // At 200 KiB/s each the two need 2.6 s for 1 MiB; the job must stay within 1.5 times
        // that (and a margin for a busy machine), turning no burst of connections away.
        {"TwoSlowConnectionsAllowedRest503", kMiB, 20,
         Faulty().MaxConcurrent(2).OverLimitStatus(503).Throttle(200 << 10), true, Route::kDirect,
         60, Limits::kSlowRetry, -1, 5},
        // The same server resetting the others as they connect, before reading the request.
        {"TwoSlowConnectionsResetAtAcceptFourAsked", kMiB, 4,
         Faulty().AcceptLimit(2).Throttle(200 << 10), true, Route::kDirect, 0, Limits::kSlowRetry,
         -1, 5},
        {"TwoSlowConnectionsResetAtAcceptTwentyAsked", kMiB, 20,
         Faulty().AcceptLimit(2).Throttle(200 << 10), true, Route::kDirect, 0, Limits::kSlowRetry,
         -1, 5},
        // A server that answers two connections at once and leaves the rest waiting unanswered
        // until one of the two ends. The two need 4 s at 1 MiB/s each.
        {"TwoConnectionsAnsweredRestQueued", 8 * kMiB, 20, Faulty().QueueLimit(2).Throttle(kMiB),
         true, Route::kDirect, 60, Limits::kSlowRetry, -1, 6},
        // Servers slow to answer: every request after 2.5 s (the first answer goes on into the
        // ranges still unanswered, no request is closed for its wait), or the requests for
        // ranges in every third MiB after 3 s while the others stream (not a queue: later
        // requests were answered first, so those ranges are never given up and asked again).
        {"EveryAnswerLate", kMiB, 4, Faulty().Delay(2500).Throttle(2 * kMiB), true, Route::kDirect,
         6},
        {"SomeRangesCold", 8 * kMiB, 8, Faulty().ColdBlocks(kMiB, 3, 3000).Throttle(512 << 10),
         true, Route::kDirect, 0, Limits::kTest, -1, 0, JobError::kNone, 2 * kMiB},
        // Redirects.
        {"RedirectToTheFile", kMiB + 1, 4, {}, true, Route::kRedirect},
        {"RedirectLoop", kMiB + 1, 4, {}, false, Route::kRedirectLoop},
        {"RedirectToFtp", kMiB + 1, 4, {}, false, Route::kRedirectToFtp},
    };
    return cases;
}

// How many requests to `path` asked for a range from byte `first` on.
size_t RangesStartingAt(const demo::DemoSite& site, const std::string& path, int64_t first) {
    const std::string wanted = "bytes=" + std::to_string(first) + "-";
    size_t count = 0;
    for (const auto& request : site.Requests()) {
        if (request.host != "media" || request.target != path) {
            continue;
        }
        for (const auto& [name, value] : request.headers) {
            if (name == "Range" && value.rfind(wanted, 0) == 0) {
                ++count;
            }
        }
    }
    return count;
}

void PrintTo(const MatrixCase& row, std::ostream* out) {
    *out << row.name;
}

class EngineMatrixTest : public EngineTest, public ::testing::WithParamInterface<MatrixCase> {};

TEST_P(EngineMatrixTest, FileMatchesOrNothingIsLeft) {
    const MatrixCase& row = GetParam();
    const std::string filePath = GeneratedPath(row.size);
    std::string askedPath = filePath;
    demo::Fault fault = row.fault;
    switch (row.route) {
        case Route::kDirect:
            break;
        case Route::kRedirect:
            askedPath = "/djmusic/moved.bin";
            fault.redirectTo = GeneratedUrl(row.size);
            break;
        case Route::kRedirectLoop:
            askedPath = "/djmusic/loop.bin";
            fault.redirectTo = "/djmusic/loop.bin";
            break;
        case Route::kRedirectToFtp:
            askedPath = "/djmusic/ftp.bin";
            fault.redirectTo = "ftp://127.0.0.1/djmusic/gen/16.bin";
            break;
    }
    const auto gate = std::make_shared<demo::Gate>();
    if (row.heldUntilRequests > 0) {
        fault.holdAfterBytes = 100000;
        fault.gate = gate;
    }
    site_.SetFault(askedPath, fault);

    const std::string url = site_.MediaBaseUrl() + askedPath.substr(1);
    DownloadParams params = Params(url, "track.mp4", row.threads);
    switch (row.limits) {
        case Limits::kTest:
            break;
        case Limits::kQuick:
            params.requestTimeoutMs = 1000;
            params.stallTimeoutMs = 800;
            break;
        case Limits::kLongStall:
            params.stallTimeoutMs = 20000;
            break;
        case Limits::kSlowRetry:
            params.retryDelayMs = 1000;
            break;
        case Limits::kNoBackOff:
            params.retryDelayMs = 600000;
            break;
    }
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(StartTransfer(slot_, params));
    if (row.heldUntilRequests > 0) {
        const bool asked =
            WaitUntil([&] { return RequestCount(askedPath) >= row.heldUntilRequests; });
        gate->Open();
        ASSERT_TRUE(asked);
    }
    ASSERT_TRUE(WaitForEnd());
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

    if (row.completes) {
        EXPECT_EQ(GetJobState(slot_), JobState::kComplete) << JobErrorName(GetJobError(slot_));
        EXPECT_TRUE(HoldsGenerated(folder_ / "track.mp4", row.size));
        EXPECT_EQ(GetReceivedBytes(slot_), row.size);
    } else {
        EXPECT_EQ(GetJobState(slot_), JobState::kFailed);
        // No target; a part kept for a retry goes with the row.
        EXPECT_FALSE(std::filesystem::exists(folder_ / "track.mp4"));
        ForgetJob(slot_, GetJobIds(slot_).back());
        EXPECT_TRUE(NoFileLeft());
        if (row.error != JobError::kNone) {
            EXPECT_EQ(GetJobError(slot_), row.error) << JobErrorName(GetJobError(slot_));
        }
    }
    // A completed job keeps its last rate (a figure above 0 from a KiB on); a failed one reads 0.
    if (row.completes && row.size >= 1024) {
        EXPECT_GT(GetSpeed(slot_), 0);
    } else if (!row.completes) {
        EXPECT_EQ(GetSpeed(slot_), 0);
    }
    if (row.maxSeconds > 0) {
        EXPECT_LT(took.count(), row.maxSeconds);
    }
    RecordProperty("seconds", std::to_string(took.count()));
    if (row.maxRequests > 0) {
        EXPECT_LE(RequestCount(filePath), row.maxRequests);
    }
    if (row.resumesAt >= 0) {
        EXPECT_GT(RangesStartingAt(site_, filePath, row.resumesAt), 0u);
    }
    if (row.askedOnceAt >= 0) {
        EXPECT_EQ(RangesStartingAt(site_, filePath, row.askedOnceAt), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, EngineMatrixTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace djfetch
