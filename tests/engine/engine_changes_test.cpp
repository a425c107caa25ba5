// A file replaced on the server by another of the same size while it downloads: the job keeps
// the first answer's validator, asks for every range under If-Range, and never mixes versions.
// It starts over once for the new version; a file that changes again fails the job.

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace djfetch {
namespace {

constexpr int64_t kSize = (1 << 20) + 1;

struct ChangeCase {
    const char* name;
    demo::Fault fault;
    bool completes;
    int version;  // the version the complete file holds
    // When set: the first answer's ETag is weak, so If-Range may name only the strong ETag
    // that a later answer brought for the same version (never the weak one, nor a date).
    bool strongOnly = false;
};

// Which If-Range every request after the first carried; the first carries none.
std::vector<std::string> IfRangesSent(const demo::DemoSite& site, const std::string& path) {
    std::vector<std::string> values;
    for (const auto& request : site.Requests()) {
        if (request.host != "media" || request.target != path) {
            continue;
        }
        std::string value = "(none)";
        for (const auto& [name, text] : request.headers) {
            if (name == "If-Range") {
                value = text;
            }
        }
        values.push_back(value);
    }
    return values;
}

void PrintTo(const ChangeCase& row, std::ostream* out) {
    *out << row.name;
}

class EngineChangeTest : public EngineTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(EngineChangeTest, FileHoldsOneWholeVersionOrNothing) {
    const ChangeCase& row = GetParam();
    // Paced, so the other ranges' answers (and the change they show) come long before the first
    // answer reaches its range's end: it would otherwise go on into ranges whose requests are
    // still unanswered, and bring the whole first version by itself.
    demo::Fault fault = row.fault;
    fault.throttleBytesPerSecond = 1 << 20;
    site_.SetFault(GeneratedPath(kSize), fault);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(kSize), "track.mp4", 4)));
    ASSERT_TRUE(WaitForEnd());
    // A fraction of a second on loopback, starting over included: the margin is for a busy
    // machine, not for retries.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    if (row.completes) {
        EXPECT_EQ(GetJobState(slot_), JobState::kComplete) << JobErrorName(GetJobError(slot_));
        EXPECT_TRUE(HoldsGenerated(folder_ / "track.mp4", kSize, row.version));
        EXPECT_EQ(GetReceivedBytes(slot_), kSize);
    } else {
        EXPECT_EQ(GetJobState(slot_), JobState::kFailed);
        EXPECT_EQ(GetJobError(slot_), JobError::kSourceChanged) << JobErrorName(GetJobError(slot_));
        EXPECT_TRUE(NoFileLeft());
    }
    if (row.strongOnly) {
        for (const std::string& sent : IfRangesSent(site_, GeneratedPath(kSize))) {
            EXPECT_TRUE(sent == "(none)" || sent.front() == '"') << sent;
        }
    }
}

// The first request sees version 0, every later one version 1 (or a new version each time).
INSTANTIATE_TEST_SUITE_P(
    Servers, EngineChangeTest,
    ::testing::Values(
        ChangeCase{"NewEtagWholeBodyUnderIfRange", Faulty().NewVersionEvery(1, 1), true, 1},
        ChangeCase{"NewLastModifiedWithoutEtag", Faulty().NewVersionEvery(1, 1).NoEtag(), true, 1},
        ChangeCase{"RangeOfTheNewVersionDespiteIfRange",
                   Faulty().NewVersionEvery(1, 1).IgnoreIfRange(), true, 1},
        ChangeCase{"ChangesOnlyAfterTheJob", Faulty().NewVersionEvery(1000), true, 0},
        ChangeCase{"ChangesAgainAfterStartingOver", Faulty().NewVersionEvery(1), false, 0},
        ChangeCase{"ChangesAgainWithoutEtag", Faulty().NewVersionEvery(1).NoEtag(), false, 0},
        // Weak while fresh, strong after: one validator, so the job never starts over; a real
        // change after that still starts it over once (the answer's ETag shows it).
        ChangeCase{"WeakThenStrongEtag", Faulty().WeakEtagFirst(1), true, 0, true},
        ChangeCase{"WeakThenStrongEtagThenChanged", Faulty().WeakEtagFirst(1).NewVersionEvery(2, 1),
                   true, 1, true},
        // Weak all along: no If-Range at all, and a change is still caught.
        ChangeCase{"WeakEtagAlways", Faulty().WeakEtagFirst(1000), true, 0, true},
        ChangeCase{"WeakEtagChanged", Faulty().WeakEtagFirst(1000).NewVersionEvery(1, 1), true, 1,
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

// Every answer is held after its first bytes until the four requests have come, so the first
// one cannot bring the whole file by itself on a busy machine.
TEST_F(EngineTest, EveryRangeAsksForTheFirstAnswersVersion) {
    struct Row {
        const char* name;
        bool noEtag;
        std::string validator;
    };
    const std::vector<Row> rows = {
        {"etag", false, "\"" + std::to_string(kSize) + "-0\""},
        {"last-modified", true, "Mon, 01 Jan 2024 00:00:00 GMT"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        site_.ClearRequests();
        const auto gate = std::make_shared<demo::Gate>();
        FaultBuilder fault = Faulty().HoldAfter(100000, gate);
        if (row.noEtag) {
            fault.NoEtag();
        }
        site_.SetFault(GeneratedPath(kSize), fault);
        ASSERT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(kSize), "track.mp4", 4)));
        const bool allAsked = WaitUntil([&] { return RequestCount(GeneratedPath(kSize)) >= 4; });
        gate->Open();
        ASSERT_TRUE(allAsked);
        ASSERT_TRUE(WaitForEnd());
        EXPECT_EQ(GetJobState(slot_), JobState::kComplete);
        const std::vector<std::string> sent = IfRangesSent(site_, GeneratedPath(kSize));
        ASSERT_GE(sent.size(), 4u);
        EXPECT_EQ(sent.front(), "(none)");
        for (size_t i = 1; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i], row.validator) << "request " << i;
        }
    }
}

// One connection whose first two answers drop: the first names its ETag weak, so the retry asks
// without If-Range; its answer names the same ETag strong, which the last request names.
TEST_F(EngineTest, IfRangeNamesTheEtagOnceItIsStrong) {
    site_.SetFault(GeneratedPath(kSize), Faulty().WeakEtagFirst(1).Drop(100000).Times(2));
    ASSERT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(kSize), "track.mp4", 1)));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(GetJobState(slot_), JobState::kComplete) << JobErrorName(GetJobError(slot_));
    EXPECT_TRUE(HoldsGenerated(folder_ / "track.mp4", kSize));
    const std::string strong = "\"" + std::to_string(kSize) + "-0\"";
    EXPECT_EQ(IfRangesSent(site_, GeneratedPath(kSize)),
              (std::vector<std::string>{"(none)", "(none)", strong}));
}

}  // namespace
}  // namespace djfetch
