// The progress monitor: the figures it derives, the status lines it writes and when it
// declares a download complete.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>

#include "app/handler_fixture.h"
#include "download/progress_monitor.h"
#include "download/start_download.h"

namespace djfetch {
namespace {

constexpr int64_t kGiB = int64_t{1} << 30;

TEST(RateInKilobytesTest, DividesBy250RoundingHalvesUp) {
    const struct {
        int64_t rate;
        int64_t shown;
    } cases[] = {
        {1000, 4},
        {374, 1},
        {375, 2},
        {0, 0},
        {124, 0},
        {125, 1},
        {249, 1},
        {250, 1},
        {-125, 0},
        {-126, -1},
        {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max() / 250},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RateInKilobytes(c.rate), c.shown) << c.rate;
    }
}

TEST(PercentReceivedTest, DropsTheFractionAtAnySize) {
    const struct {
        int64_t received;
        int64_t size;
        int64_t percent;
    } cases[] = {
        {0, 1000, 0},
        {989, 1000, 98},
        {990, 1000, 99},
        {999, 1000, 99},
        {1000, 1000, 100},
        {1500, 1000, 150},
        {5, 0, 0},
        {3 * kGiB - 1, 3 * kGiB, 99},  // past 2 GiB the counts need 64 bits
        {3 * kGiB, 3 * kGiB, 100},
        {5 * kGiB / 2, 5 * kGiB, 50},
        {std::numeric_limits<int64_t>::max() - 1, std::numeric_limits<int64_t>::max(), 99},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PercentReceived(c.received, c.size), c.percent) << c.received << " of " << c.size;
    }
}

class ProgressMonitorTest : public HandlerFixture {
protected:
    ProgressMonitorTest() { folder = MakeDownloadFolder(); }

    void WriteFile(const Text& name, int64_t size) {
        const std::filesystem::path path = folder / GbkToUtf8(name);
        std::ofstream(path, std::ios::binary).close();
        std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size));
    }

    Text Status() { return controls.captions[Label::Status]; }

    // Downloads a generated media file on one connection, ticking until the monitor stops.
    bool DownloadToTheEnd(const Text& name) {
        StartDownload(state, site.MediaBaseUrl() + "djmusic/gen/" + name, controls.Progress(),
                      controls.ProgressTimer(), kProgressTickMs, 1, DownloadFolder(config));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (controls.timerInterval != 0 && std::chrono::steady_clock::now() < deadline) {
            OnProgressTick(context);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return controls.timerInterval == 0;
    }

    std::filesystem::path folder;
};

TEST_F(ProgressMonitorTest, MissingFileShowsOnlyTheRateAndKeepsTicking) {
    state.downloadFileName = "not-yet.mp4";
    controls.timerInterval = 100;
    controls.progressPosition = 0;

    OnProgressTick(context);

    EXPECT_EQ(state.fileSizeOnDisk, 0);
    EXPECT_EQ(Status(), "   0KB");
    EXPECT_EQ(controls.timerInterval, 100);
    EXPECT_TRUE(controls.progressLog.empty());
}

TEST_F(ProgressMonitorTest, NoDownloadYetMeasuresNothing) {
    // An empty file name leaves the folder itself as the target: not a file, so size 0.
    OnProgressTick(context);
    EXPECT_EQ(state.fileSizeOnDisk, 0);
    EXPECT_EQ(Status(), "   0KB");
}

TEST_F(ProgressMonitorTest, RunningLineWhileBytesAreMissing) {
    state.downloadFileName = "慢摇 串烧.mp4";  // the GBK name is measured under its UTF-8 spelling
    WriteFile(state.downloadFileName, 1000);
    controls.timerInterval = 100;

    OnProgressTick(context);  // no engine job yet: nothing received

    EXPECT_EQ(state.fileSizeOnDisk, 1000);
    EXPECT_EQ(Status(), "正在下载...  已下载 0%   0KB");
    EXPECT_EQ(controls.progressPosition, 0);
    EXPECT_EQ(controls.timerInterval, 100);
}

TEST_F(ProgressMonitorTest, FilesPastFourGibibytesAreMeasured) {
    state.downloadFileName = "big.mp4";
    WriteFile(state.downloadFileName, 5 * kGiB);  // sparse: costs no disk space
    EXPECT_EQ(FileSizeOnDisk(DownloadFolder(config) + "/big.mp4"), 5 * kGiB);

    OnProgressTick(context);

    EXPECT_EQ(state.fileSizeOnDisk, 5 * kGiB);
    EXPECT_EQ(Status(), "正在下载...  已下载 0%   0KB");
}

// The engine's received count is fixed once a job is done, so changing the file's size on disk
// sets the ratio the monitor sees.
TEST_F(ProgressMonitorTest, CompletesAtTheFullSizeNotOnePercentShort) {
    ASSERT_TRUE(DownloadToTheEnd("990.bin")) << "the 990-byte download did not finish";
    ASSERT_EQ(state.fileSizeOnDisk, 990);

    const struct {
        int64_t sizeOnDisk;
        const char* status;  // before the rate part
        bool finished;
        int position;  // the bar while running
    } cases[] = {
        {1000, "正在下载...  已下载 99%", false, 99},  // 990 of 1000
        {1001, "正在下载...  已下载 98%", false, 98},  // 98.9...: the fraction is dropped
        {990, "下载完成...  已下载 100%", true, 0},    // all of it
        {500, "下载完成...  已下载 100%", true, 0},    // more than the file: complete too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sizeOnDisk);
        std::filesystem::resize_file(folder / "990.bin", static_cast<std::uintmax_t>(c.sizeOnDisk));
        controls.timerInterval = 100;
        controls.progressPosition = 0;
        controls.progressLog.clear();

        OnProgressTick(context);

        const Text status = Status();
        EXPECT_EQ(status.substr(0, status.find("   ")), c.status);
        EXPECT_EQ(status.substr(status.size() - 2), "KB");
        if (c.finished) {
            EXPECT_EQ(controls.timerInterval, 0);
            EXPECT_EQ(controls.progressPosition, 0);
            EXPECT_EQ(controls.progressLog.back(), 0);
            EXPECT_EQ(controls.progressLog[controls.progressLog.size() - 2], 100);
        } else {
            EXPECT_EQ(controls.timerInterval, 100);
            EXPECT_EQ(controls.progressLog, std::vector<int>{c.position});
        }
    }
}

// A job writes a hidden part file and renames it over the target once complete: while the
// part file is there, the job is not done, whatever the counts say, and the older file of the
// same name is not what the bar measures.
TEST_F(ProgressMonitorTest, PartFileBeingWrittenIsFollowedAndNeverComplete) {
    ASSERT_TRUE(DownloadToTheEnd("990.bin")) << "the 990-byte download did not finish";

    std::filesystem::resize_file(folder / "990.bin", 5);  // an older, smaller file
    WriteFile(".990.bin.part", 990);                      // the job's file at full length
    controls.timerInterval = 100;

    OnProgressTick(context);

    EXPECT_EQ(state.fileSizeOnDisk, 990);
    EXPECT_EQ(Status().substr(0, Status().find("   ")), "正在下载...  已下载 99%");
    EXPECT_EQ(controls.timerInterval, 100);

    std::filesystem::remove(folder / ".990.bin.part");
    std::filesystem::resize_file(folder / "990.bin", 990);  // renamed over the target
    OnProgressTick(context);
    EXPECT_EQ(Status().rfind("下载完成...  已下载 100%", 0), 0u) << Status();
    EXPECT_EQ(controls.timerInterval, 0);
}

TEST_F(ProgressMonitorTest, PartFileOfUnknownSizeDoesNotReadAsComplete) {
    // No job: the engine knows no total, and a part file that grows with the bytes received
    // says nothing about the whole.
    state.downloadFileName = "stream.mp4";
    WriteFile(".stream.mp4.part", 4000);
    controls.timerInterval = 100;

    OnProgressTick(context);

    EXPECT_EQ(state.fileSizeOnDisk, 4000);
    EXPECT_EQ(Status(), "   0KB");
    EXPECT_EQ(controls.timerInterval, 100);
    EXPECT_TRUE(controls.progressLog.empty());
}

TEST_F(ProgressMonitorTest, PartFileUnderAEuroSignNameIsFound) {
    // The name is cut from GBK text, where the euro sign is the lone byte 0x80; on disk it is
    // U+20AC, as the engine writes it.
    state.downloadFileName = "Hit\x80Mix.mp4";
    const std::filesystem::path part = folder / "\x2EHit\xE2\x82\xACMix.mp4.part";
    std::ofstream(part, std::ios::binary).close();
    std::filesystem::resize_file(part, 4000);
    controls.timerInterval = 100;

    OnProgressTick(context);

    EXPECT_EQ(state.fileSizeOnDisk, 4000);
}

}  // namespace
}  // namespace djfetch
