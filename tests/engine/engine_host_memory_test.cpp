// A host that serves only a few connections at once (503 past them): the engine learns the
// limit with its first job and the jobs after it start there, for the engine's run only.

#include <string>

#include "engine_fixture.h"

namespace djfetch {
namespace {

constexpr int64_t kMiB = 1 << 20;

class EngineHostMemoryTest : public EngineTest {
protected:
    // Runs one job for the limited file under `name` to its end; the requests it made.
    size_t RunLimitedJob(const std::string& name) {
        const size_t before = RequestCount(GeneratedPath(kSize));
        EXPECT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(kSize), name, 20)));
        EXPECT_TRUE(WaitForEnd());
        EXPECT_EQ(GetJobState(slot_), JobState::kComplete) << JobErrorName(GetJobError(slot_));
        EXPECT_TRUE(HoldsGenerated(folder_ / name, kSize));
        return RequestCount(GeneratedPath(kSize)) - before;
    }

    static constexpr int64_t kSize = 4 * kMiB;
};

TEST_F(EngineHostMemoryTest, LaterJobsStartAtTheLimitLearnt) {
    site_.SetFault(GeneratedPath(kSize),
                   Faulty().MaxConcurrent(4).OverLimitStatus(503).Throttle(2 * kMiB));
    // The first job asks for 20 and is turned away down to 4.
    const size_t first = RunLimitedJob("first.mp4");
    EXPECT_GE(first, 12u);
    // The next ones start at 4 (8 ranges of which 4 wait, taken up as others end) and are
    // turned away at most once each, when they try one more.
    for (const char* name : {"second.mp4", "third.mp4"}) {
        EXPECT_LE(RunLimitedJob(name), 10u) << name;
    }
    // Nothing outlives the engine: a new one learns again.
    Destroy(slot_);
    EXPECT_GE(RunLimitedJob("fourth.mp4"), 12u);
}

}  // namespace
}  // namespace djfetch
