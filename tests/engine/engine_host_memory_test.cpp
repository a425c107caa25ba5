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
                   Faulty().MaxConcurrent(2).OverLimitStatus(503).Throttle(4 * kMiB));
    // The first job asks for 20 and is turned away down to 2.
    const size_t first = RunLimitedJob("first.mp4");
    EXPECT_GE(first, 18u);
    // The next ones start at 2 (2 ranges) and are turned away a few times at most: a server
    // may still count a connection whose last byte has just arrived.
    for (const char* name : {"second.mp4", "third.mp4"}) {
        EXPECT_LE(RunLimitedJob(name), 12u) << name;
    }
    // Nothing outlives the engine: a new one learns again.
    Destroy(slot_);
    EXPECT_GE(RunLimitedJob("fourth.mp4"), 18u);
}

}  // namespace
}  // namespace djfetch
