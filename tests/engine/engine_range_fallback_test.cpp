// A server that will not serve some range of the file (416 inside the file, or later ranges
// answered with other ranges): the job goes on with one connection from where the file stands
// and saves the whole file, of one version.

#include <string>
#include <vector>

#include "engine_fixture.h"

namespace djfetch {
namespace {

constexpr int64_t kMiB = 1 << 20;

class EngineRangeFallbackTest : public EngineTest {};

TEST_F(EngineRangeFallbackTest, WholeFileFromOneConnectionReadingOn) {
    struct Row {
        const char* name;
        FaultBuilder fault;
        int connections;
    };
    constexpr int64_t kSize = 4 * kMiB;
    const std::vector<Row> rows = {
        {"416 from the middle on", Faulty().RefuseRangesFrom(kSize / 2), 4},
        {"416 for the last range only", Faulty().RefuseRangesFrom(kSize - kMiB), 4},
        {"every later range another one", Faulty().WrongLaterRanges(), 4},
        {"416 from the middle on, many connections", Faulty().RefuseRangesFrom(kSize / 2), 16},
        {"every later range another one, slow", Faulty().WrongLaterRanges().Throttle(8 * kMiB), 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        site_.ClearRequests();
        site_.SetFault(GeneratedPath(kSize), row.fault);
        const std::string name = std::string(row.name) + ".mp4";
        ASSERT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(kSize), name, row.connections)));
        ASSERT_TRUE(WaitForEnd());
        EXPECT_EQ(GetJobState(slot_), JobState::kComplete) << JobErrorName(GetJobError(slot_));
        EXPECT_EQ(GetReceivedBytes(slot_), kSize);
        EXPECT_TRUE(HoldsGenerated(folder_ / name, kSize));
        // The ranges asked for at first (a wrong answer may be asked again once, as a slip),
        // then one read-on range and one whole body: no request after request.
        EXPECT_LE(RequestCount(GeneratedPath(kSize)), 2 * static_cast<size_t>(row.connections) + 2);
    }
}

TEST_F(EngineRangeFallbackTest, TheSavedFileIsOneVersionWhenItChangesWhileReadingOn) {
    constexpr int64_t kSize = 2 * kMiB;
    // Version 1 from the fifth request on: a read-on answer of version 1 does not meet the
    // ranges of version 0 written before it (the job starts over for it), unless the first
    // answer read the whole of version 0 on its own first.
    site_.SetFault(GeneratedPath(kSize),
                   Faulty().RefuseRangesFrom(kSize / 2).NewVersionEvery(4, 1));
    ASSERT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(kSize), "changed.mp4", 4)));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(GetJobState(slot_), JobState::kComplete) << JobErrorName(GetJobError(slot_));
    const auto file = folder_ / "changed.mp4";
    EXPECT_TRUE(HoldsGenerated(file, kSize, 0) || HoldsGenerated(file, kSize, 1));
}

}  // namespace
}  // namespace djfetch
