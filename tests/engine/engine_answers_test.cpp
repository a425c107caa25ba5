// What the engine asks for and how it reads answers a media host may give: the bytes as
// stored (Accept-Encoding: identity; a compressed answer is never saved as the file), and a
// first answer of 200 from a server that says it serves ranges, split like a 206.

#include <algorithm>
#include <string>

#include "engine_fixture.h"

namespace djfetch {
namespace {

constexpr int64_t kMiB = 1 << 20;

class EngineAnswersTest : public EngineTest {
protected:
    // The Range values of the requests for `path`, in arrival order.
    std::vector<std::string> RangesAsked(const std::string& path) const {
        std::vector<std::string> ranges;
        for (const auto& request : site_.Requests()) {
            if (request.host != "media" || request.target != path) {
                continue;
            }
            for (const auto& [name, value] : request.headers) {
                if (name == "Range") {
                    ranges.push_back(value);
                }
            }
        }
        return ranges;
    }
};

TEST_F(EngineAnswersTest, EveryRequestAsksForTheBytesAsStored) {
    ASSERT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(2 * kMiB), "plain.mp4", 4)));
    ASSERT_TRUE(WaitForEnd());
    ASSERT_EQ(GetJobState(slot_), JobState::kComplete);
    size_t asked = 0;
    for (const auto& request : site_.Requests()) {
        const auto encoding =
            std::find_if(request.headers.begin(), request.headers.end(),
                         [](const auto& header) { return header.first == "Accept-Encoding"; });
        ASSERT_NE(encoding, request.headers.end()) << request.target;
        EXPECT_EQ(encoding->second, "identity");
        ++asked;
    }
    EXPECT_GE(asked, 2u);
}

TEST_F(EngineAnswersTest, CompressedAnswerFailsWithItsReason) {
    for (const char* encoding : {"gzip", "br"}) {
        SCOPED_TRACE(encoding);
        demo::Fault fault;
        fault.headers = {{"Content-Encoding", encoding}};
        site_.SetFault(GeneratedPath(kMiB), fault);
        ASSERT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(kMiB), "packed.mp4", 4)));
        ASSERT_TRUE(WaitForEnd());
        EXPECT_EQ(GetJobState(slot_), JobState::kFailed);
        EXPECT_EQ(GetJobError(slot_), JobError::kCompressed);
        EXPECT_TRUE(NoFileLeft());
    }
    // "identity" is the bytes as stored.
    demo::Fault identity;
    identity.headers = {{"Content-Encoding", "identity"}};
    site_.SetFault(GeneratedPath(kMiB), identity);
    ASSERT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(kMiB), "stored.mp4", 4)));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(GetJobState(slot_), JobState::kComplete);
    EXPECT_TRUE(HoldsGenerated(folder_ / "stored.mp4", kMiB));
}

// The first request (bytes=0-) is answered 200 with the whole body and Accept-Ranges: bytes, as
// a cache does while it fills; later ones get their ranges. The first connection reads on from
// byte 0, the others ask for their ranges at once: 8 connections, not 1.
TEST_F(EngineAnswersTest, WholeFirstAnswerFromAServerOfRangesIsSplit) {
    const int64_t size = 8 * kMiB;
    site_.SetFault(GeneratedPath(size), Faulty().IgnoreRange().Times(1).Throttle(kMiB));
    ASSERT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(size), "split.mp4", 8)));
    ASSERT_TRUE(WaitForEnd());
    ASSERT_EQ(GetJobState(slot_), JobState::kComplete) << JobErrorName(GetJobError(slot_));
    EXPECT_TRUE(HoldsGenerated(folder_ / "split.mp4", size));
    const std::vector<std::string> ranges = RangesAsked(GeneratedPath(size));
    ASSERT_GE(ranges.size(), 8u);
    EXPECT_EQ(ranges.front(), "bytes=0-");
    // The whole answer was read on, never asked for again from byte 0.
    EXPECT_EQ(
        std::count_if(ranges.begin(), ranges.end(),
                      [](const std::string& range) { return range.rfind("bytes=0-", 0) == 0; }),
        1);
}

}  // namespace
}  // namespace djfetch
