// The engine's pure parts: range arithmetic, the Content-Range reader, save-path splitting, the
// per-host connection budget and the speed figure.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/connection_budget.h"
#include "engine/connection_limit.h"
#include "engine/content_range.h"
#include "engine/download_engine.h"
#include "engine/save_target.h"
#include "engine/segment_plan.h"
#include "engine/speed_meter.h"

namespace djfetch {
namespace {

// Each connection must get at least 20480 bytes and the count stays within 1 to 64. So 20479 bytes
// gives 1, 40960 gives 2, 20480 * 7 + 1 = 143361 gives 7, and asking 1000 for a gigabyte gives 64,
// while zero or negative asks count as 1.
TEST(SegmentPlanTest, ConnectionCountKeepsBoundsAndMinimumRange) {
    struct Row {
        int64_t total;
        int32_t asked;
        int expected;
    };
    const std::vector<Row> rows = {
        {0, 20, 1},          {1, 20, 1},        {20479, 20, 1},
        {40960, 20, 2},      {1 << 30, 0, 1},   {1 << 30, -3, 1},
        {1 << 30, 1000, 64}, {1 << 30, 20, 20}, {20480 * 7 + 1, 20, 7},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ConnectionCountFor(row.total, row.asked, 20480), row.expected)
            << row.total << " bytes, " << row.asked << " asked";
    }
}

// The ranges must follow one another from 0 to total with no gap or overlap, and none may be
// larger than total / count + 1. With more connections than bytes, such as 64 for 7 bytes, there
// are still count entries, so some are empty.
TEST(SegmentPlanTest, EvenSplitCoversEveryByteOnce) {
    for (int64_t total : {1, 7, 4095, 1000003}) {
        for (int count : {1, 3, 7, 64}) {
            const auto ranges = SplitEvenly(total, count);
            ASSERT_EQ(ranges.size(), static_cast<size_t>(count));
            int64_t next = 0;
            for (const ByteRange& range : ranges) {
                EXPECT_EQ(range.begin, next);
                EXPECT_LE(range.Size(), total / count + 1);
                next = range.end;
            }
            EXPECT_EQ(next, total);
        }
    }
}

// The steal point halves what is left, so 100 to 4100 splits at 2100. With a minimum of 1000, 0 to
// 2000 still splits at 1000, but 0 to 1999 would leave a 999-byte half, and an empty range has
// nothing to give.
TEST(SegmentPlanTest, StealTakesHalfOnlyWhenBothHalvesStayLargeEnough) {
    SegmentPlan plan(1000);
    EXPECT_EQ(plan.StealPoint(100, 100 + 4000), 2100);
    EXPECT_EQ(plan.StealPoint(0, 2000), 1000);
    EXPECT_EQ(plan.StealPoint(0, 1999), std::nullopt);
    EXPECT_EQ(plan.StealPoint(50, 50), std::nullopt);
}

// Ranges added in any order come back lowest start first among those whose back-off has passed,
// keeping their failure count. The one still waiting sets the next ready time.
TEST(SegmentPlanTest, WaitingRangesComeBackLowestFirstAfterTheirBackOff) {
    using Clock = SegmentPlan::Clock;
    SegmentPlan plan(1);
    const auto now = Clock::now();
    plan.Add({500, 600}, 2, now + std::chrono::seconds(5));
    plan.Add({300, 400}, 0, now);
    plan.Add({100, 200}, 0, now);
    plan.Add({700, 700}, 0, now);  // empty: never handed out
    EXPECT_EQ(plan.TakeReady(now)->range.begin, 100);
    EXPECT_EQ(plan.TakeReady(now)->range.begin, 300);
    EXPECT_FALSE(plan.TakeReady(now));
    EXPECT_EQ(plan.NextReadyTime(), now + std::chrono::seconds(5));
    auto late = plan.TakeReady(now + std::chrono::seconds(5));
    ASSERT_TRUE(late);
    EXPECT_EQ(late->failures, 2);
    EXPECT_TRUE(plan.Empty());
}

// The unit is read without regard to case, and spaces and line ends are trimmed. A * total reads
// as -1, and the unsatisfied form gives first and last -1. Reversed ranges, a last byte at or past
// the total, a missing total, trailing text and numbers too large for 64 bits are refused.
TEST(ContentRangeTest, ReadsWellFormedValuesAndRejectsTheRest) {
    struct Row {
        const char* value;
        std::optional<ContentRange> expected;
    };
    const std::vector<Row> rows = {
        {"bytes 0-99/100", ContentRange{0, 99, 100}},
        {" Bytes 5-5/*\r\n", ContentRange{5, 5, -1}},
        {"bytes */0", ContentRange{-1, -1, 0}},
        {"bytes 10-9/100", std::nullopt},
        {"bytes 0-100/100", std::nullopt},
        {"bytes */*", std::nullopt},
        {"bytes -1-5/10", std::nullopt},
        {"bytes 0-5", std::nullopt},
        {"items 0-5/10", std::nullopt},
        {"bytes 0-5/10x", std::nullopt},
        {"bytes 0-99999999999999999999/1", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        auto parsed = ParseContentRange(row.value);
        ASSERT_EQ(parsed.has_value(), row.expected.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->first, row.expected->first);
            EXPECT_EQ(parsed->last, row.expected->last);
            EXPECT_EQ(parsed->total, row.expected->total);
        }
    }
}

// The part file sits in the same folder under another name, and a bare name is placed in the
// current folder. A path ending in a folder or a dot name, or holding a backslash, is refused.
TEST(SaveTargetTest, SplitsFolderAndPlainName) {
    auto target = ParseSaveTarget("/tmp/dl/a b.mp4");
    ASSERT_TRUE(target);
    EXPECT_EQ(target->folder, "/tmp/dl/");
    EXPECT_EQ(target->file, "/tmp/dl/a b.mp4");
    EXPECT_EQ(target->partFile.parent_path(), "/tmp/dl");
    EXPECT_NE(target->partFile, target->file);

    auto bare = ParseSaveTarget("a.mp4");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->file, "./a.mp4");

    for (const char* bad : {"", "/tmp/dl/", "/tmp/dl/.", "/tmp/dl/..", "/tmp/a\\b.mp4", ".."}) {
        EXPECT_FALSE(ParseSaveTarget(bad)) << bad;
    }
}

TEST(SaveTargetTest, GbkTrailByteEqualToBackslashIsNoSeparator) {
    // GBK 0xDA 0x5C is U+8D72; its second byte is '\\' in ASCII.
    const Text name = "\xDA\x5C.mp4";
    auto target = ParseSaveTarget("/tmp/dl/" + name);
    ASSERT_TRUE(target);
    // The name comes back as one converted character followed by .mp4, so the backslash-valued
    // second byte was read as part of the character and not as a separator.
    EXPECT_EQ(target->file.filename().string(), "\xE8\xB5\xB2.mp4");
}

// What the window measures while a job runs: the part file, named in the save path's own
// charset so a folder name in any script comes back unchanged.
TEST(SaveTargetTest, PartFilePathSitsBesideTheTarget) {
    // The part file is the name with a leading dot and a .part suffix in the same folder; a path
    // with no file name gives empty text.
    EXPECT_EQ(PartFilePath("/tmp/音乐/下载/a b.mp4"), Text("/tmp/音乐/下载/.a b.mp4.part"));
    EXPECT_EQ(PartFilePath("/tmp/dl/"), Text());
}

TEST(ConnectionBudgetTest, HostsAreCountedApartUpToTheBound) {
    // The host key keeps the scheme, the lower-cased host and the port, and drops path and query.
    EXPECT_EQ(HostKeyOf("http://Media.Example:8080/a/b.mp4?x=1"), "http://media.example:8080");
    EXPECT_EQ(HostKeyOf("https://a.example"), "https://a.example");
    // Tickets give their count back when they go out of scope, and a forced take may pass the
    // bound of 2, as the count of 3 shows.
    ConnectionBudget budget(2);
    const auto now = ConnectionBudget::Clock::now();
    {
        auto first = budget.Take("http://a", false, now);
        auto second = budget.Take("http://a", false, now);
        ASSERT_TRUE(first && second);
        EXPECT_FALSE(budget.Take("http://a", false, now));
        EXPECT_TRUE(budget.Take("http://b", false, now));  // another host has its own count
        {
            auto forced = budget.Take("http://a", true, now);  // a job's first connection
            EXPECT_TRUE(forced);
            EXPECT_EQ(budget.InUse("http://a"), 3);
        }
        EXPECT_EQ(budget.InUse("http://a"), 2);
    }
    EXPECT_EQ(budget.InUse("http://a"), 0);
    EXPECT_TRUE(budget.Take("http://a", false, now));
}

// With 20 asked, 19 open may add one and 20 may not. After a refusal the next opening waits 100
// ms, and being served 20 marks that all were served once.
TEST(ConnectionLimitTest, PausesAfterARefusalButNeverLimitsBelowTheCountAskedFor) {
    using namespace std::chrono_literals;
    const auto start = ConnectionLimit::Clock::now();
    ConnectionLimit limit;
    limit.Open(20, start);
    EXPECT_EQ(limit.Limit(), 20);
    EXPECT_TRUE(limit.MayOpen(19, start));  // before any refusal: all at once
    EXPECT_FALSE(limit.MayOpen(20, start));
    limit.Served(2);
    limit.Refused(start);  // the host's cap is the budget's to keep: only a pause here
    EXPECT_TRUE(limit.TurnedAwayOnce());
    EXPECT_FALSE(limit.ServedAllOnce());
    EXPECT_FALSE(limit.MayOpen(1, start + 99ms));
    EXPECT_TRUE(limit.MayOpen(19, start + 100ms));
    limit.Served(20);
    EXPECT_TRUE(limit.ServedAllOnce());
}

// At 1 MiB/s the figure is 1048576 * 250 / 1024 = 256000, which is 250 * 1024, checked within 250.
// After 1.5 s with no new bytes the one-second window holds no growth, so the figure is 0.
TEST(SpeedMeterTest, FigureIsBytesPerSecondTimes250Over1024OverTheLastSecond) {
    SpeedMeter meter;
    const auto start = SpeedMeter::Clock::now();
    EXPECT_EQ(meter.Sample(start, 0), 0);
    // 1 MiB/s for two seconds in 100 ms steps.
    int64_t figure = 0;
    for (int step = 1; step <= 20; ++step) {
        figure = meter.Sample(start + std::chrono::milliseconds(100 * step), step * (1 << 20) / 10);
    }
    EXPECT_NEAR(figure, 250 * 1024, 250);
    // Then nothing for a second and a half: the figure falls to 0.
    for (int step = 21; step <= 35; ++step) {
        figure = meter.Sample(start + std::chrono::milliseconds(100 * step), 2 * (1 << 20));
    }
    EXPECT_EQ(figure, 0);
}

TEST(SpeedMeterTest, EarlyBurstIsNotReadAsAHighRate) {
    SpeedMeter meter;
    const auto start = SpeedMeter::Clock::now();
    // The first sample sets the start. The next must then read 512 KiB arriving within 100 ms as
    // no more than 250 * 512, the figure for 512 KiB per second, rather than ten times that.
    meter.Sample(start, 0);
    // Four 128 KiB blocks land in the first 100 ms: at most their size per second.
    EXPECT_LE(meter.Sample(start + std::chrono::milliseconds(100), 512 << 10), 250 * 512);
}

}  // namespace
}  // namespace djfetch
