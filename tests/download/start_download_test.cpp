// Starting downloads from the window: the record handed to the engine, the file that lands in
// the folder beside the program, and the progress display around it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "app/handler_fixture.h"
#include "download/start_download.h"
#include "held_page.h"
#include "http/web_request.h"
#include "playback/song_resolution.h"

namespace djfetch {
namespace {

// This is the finished line up to the rate; the three blanks separate it from the KB figure, so
// rfind with position 0 tests "starts with".
constexpr char kFinishedPrefix[] = "下载完成...  已下载 100%   ";

// Blanks are skipped, then a sign, then digits up to the first non-digit. No digits gives 0, so "-
// 3" reads 0, and full-width digits read 0 too. Values past int32 are clamped to its limits.
TEST(ThreadCountFromTextTest, ReadsLikeAtoi) {
    const struct {
        const char* text;
        int32_t count;
    } cases[] = {
        {"20", 20},
        {"0", 0},
        {"", 0},
        {"abc", 0},
        {" 7", 7},
        {"\t 8x", 8},
        {"12abc", 12},
        {"+5", 5},
        {"-3", -3},
        {"- 3", 0},
        {"3 4", 3},
        {"007", 7},
        {"２０", 0},  // full-width digits are not digits
        {"2147483647", std::numeric_limits<int32_t>::max()},
        {"99999999999999999999", std::numeric_limits<int32_t>::max()},
        {"-2147483648", std::numeric_limits<int32_t>::min()},
        {"-99999999999999999999", std::numeric_limits<int32_t>::min()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ThreadCountFromText(c.text), c.count) << '"' << c.text << '"';
    }
}

// Everything after the last '/' is kept, the whole text when there is no slash, "" for "". A name
// that is only ".mp4" is kept as it is.
TEST(DownloadFileNameOfTest, TakesTheLastSlashPiece) {
    const struct {
        const char* url;
        const char* name;
    } cases[] = {
        {"http://m.test/djmusic/2019/05/abc.mp4", "abc.mp4"},
        {"http://m.test/djmusic/abc.mp4", "abc.mp4"},
        {"http://m.test/djmusic/.mp4", ".mp4"},
        {"http://m.test/djmusic/慢摇/串烧.mp4", "串烧.mp4"},
        {"abc.mp4", "abc.mp4"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DownloadFileNameOf(c.url), c.name) << c.url;
    }
}

class StartDownloadTest : public HandlerFixture {
protected:
    // The demo's path is turned into GBK, so the URL is in the same encoding as the window's own
    // text.
    Text MediaOfSong(int id) const {
        return config.mediaBaseUrl + "djmusic/" + Utf8ToGbk(demo::MediaPathOfSong(id)) + ".mp4";
    }

    // The file name is the size plus ".bin", so GeneratedUrl(1000) saves as "1000.bin".
    Text GeneratedUrl(int64_t size) const {
        return config.mediaBaseUrl + "djmusic/gen/" + std::to_string(size) + ".bin";
    }

    // Rebuilds the expected content byte by byte from the generator the demo server serves.
    static std::string GeneratedBytes(int64_t size) {
        std::string bytes(static_cast<size_t>(size), '\0');
        for (int64_t i = 0; i < size; ++i) {
            bytes[static_cast<size_t>(i)] = static_cast<char>(demo::GeneratedByte(i));
        }
        return bytes;
    }

    // Ticks like the window's timer (faster, to keep the test short) until the monitor stops
    // the timer or `stop` says so. False when neither happened in time.
    template <typename Stop>
    bool TickUntil(Stop stop) {
        // The 30-second deadline keeps a hung download from stalling the test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            OnProgressTick(context);
            // The line is recorded before the stop checks, so the tick that ends the loop is in
            // captions too.
            captions.push_back(controls.captions[Label::Status]);
            // The stop check follows the tick, so it sees the state that tick just wrote.
            if (controls.timerInterval == 0 || stop()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    bool TickUntilFinished() {
        // With stop always false, this is true only when the monitor set the interval to 0 before
        // the deadline.
        return TickUntil([] { return false; }) && controls.timerInterval == 0;
    }

    // On finishing, the monitor sets the bar to 100 and then back to 0, so the next-to-last logged
    // position is 100 and the current one is 0.
    void ExpectFinishedDisplay() {
        const Text& line = controls.captions[Label::Status];
        EXPECT_EQ(line.rfind(kFinishedPrefix, 0), 0u) << line;
        EXPECT_EQ(line.substr(line.size() - 2), "KB");
        EXPECT_EQ(controls.progressPosition, 0);
        // The assertion keeps the size() - 2 index from wrapping.
        ASSERT_GE(controls.progressLog.size(), 2u);
        EXPECT_EQ(controls.progressLog[controls.progressLog.size() - 2], 100);
    }

    std::filesystem::path FileOnDisk(const Text& name) const {
        // Names are GB18030 text, but on disk they use their UTF-8 spelling, so the path is
        // converted before the file system sees it.
        return std::filesystem::path(Gb18030ToUtf8(DownloadFolder(config) + "/" + name));
    }

    std::vector<Text> captions;  // every status line the ticks wrote, in order
};

TEST_F(StartDownloadTest, FillsTheRecordAndArmsTheMonitor) {
    MakeDownloadFolder();
    // The bar starts at 55 so that the single logged 0 shows StartDownload resetting it.
    controls.progressPosition = 55;
    const Text url = GeneratedUrl(1000);

    // The same controls object serves as both the progress bar and the timer.
    StartDownload(state, url, controls, controls, kProgressTickMs, 7, DownloadFolder(config));

    EXPECT_EQ(state.downloadFileName, "1000.bin");
    EXPECT_EQ(state.downloadUrl, url);
    EXPECT_EQ(controls.progressLog, std::vector<int>{0});
    EXPECT_EQ(controls.timerInterval, 100);
    const DownloadParams& params = *state.downloadParams;
    // The block size is 4096 whatever the arguments.
    EXPECT_EQ(params.blockSize, 4096);
    EXPECT_EQ(params.sourceUrl, url);
    EXPECT_EQ(params.threadCount, 7);
    EXPECT_EQ(params.savePath, DownloadFolder(config) + "/1000.bin");
    // Everything else keeps its start-up value.
    const DownloadParams defaults;
    EXPECT_EQ(params.loginName, defaults.loginName);
    EXPECT_EQ(params.extensionList, defaults.extensionList);
    EXPECT_EQ(params.replaceExisting, defaults.replaceExisting);

    // After the record checks, the same job must finish with exactly the generated bytes.
    ASSERT_TRUE(TickUntilFinished());
    EXPECT_EQ(ReadWholeFile(FileOnDisk("1000.bin")), GeneratedBytes(1000));
}

TEST_F(StartDownloadTest, FoldersOfTheMediaPathAreNotRecreated) {
    StartDownload(state, config.mediaBaseUrl + "djmusic/2019/05/abc.mp4", controls, controls,
                  kProgressTickMs, 1, DownloadFolder(config));
    EXPECT_EQ(state.downloadFileName, "abc.mp4");
    // The save path is flat: the folder plus the last URL piece, with no 2019/05 folders.
    EXPECT_EQ(state.downloadParams->savePath, DownloadFolder(config) + "/abc.mp4");
}

// Sent as it came: rewriting https to http would fetch the file in the clear.
TEST_F(StartDownloadTest, HttpsUrlIsNotDowngraded) {
    const Text url = "https://127.0.0.1:1/djmusic/a/b.mp4";
    StartDownload(state, url, controls, controls, kProgressTickMs, 1, DownloadFolder(config));
    EXPECT_EQ(state.downloadUrl, url);
    EXPECT_EQ(state.downloadParams->sourceUrl, url);
    EXPECT_EQ(state.downloadFileName, "b.mp4");
}

// The button uses the song ID from start-up, 116717, and a thread count of 20.
TEST_F(StartDownloadTest, DownloadButtonFetchesTheSongWithTwentyThreads) {
    MakeDownloadFolder();
    const Text mediaUrl = MediaOfSong(116717);

    OnDownloadClicked(context);

    EXPECT_EQ(controls.EditText(EditBox::MediaUrl), mediaUrl);
    EXPECT_EQ(state.downloadParams->threadCount, 20);
    EXPECT_EQ(state.downloadParams->sourceUrl, mediaUrl);
    EXPECT_TRUE(state.mediaUrl.empty());  // only a right click keeps its URL
    const Text name = DownloadFileNameOf(mediaUrl);
    EXPECT_EQ(state.downloadParams->savePath, DownloadFolder(config) + "/" + name);

    ASSERT_TRUE(TickUntilFinished());
    ExpectFinishedDisplay();
    const std::string expected = WebRequest(mediaUrl);
    // The expected bytes come from a direct fetch; requiring them non-empty keeps the comparison
    // meaningful.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(ReadWholeFile(FileOnDisk(name)), expected);
    EXPECT_EQ(state.fileSizeOnDisk, static_cast<int64_t>(expected.size()));
}

TEST_F(StartDownloadTest, ThreadCountsThatAreNotPositiveStillDownload) {
    MakeDownloadFolder();
    const Text mediaUrl = MediaOfSong(116717);
    const std::string expected = WebRequest(mediaUrl);
    ASSERT_FALSE(expected.empty());
    // "0" and "abc" both read as 0 threads; a download with that count must still complete.
    for (const char* threads : {"0", "abc"}) {
        SCOPED_TRACE(threads);
        // The earlier file is removed so each pass has to write it anew.
        std::filesystem::remove(FileOnDisk(DownloadFileNameOf(mediaUrl)));
        controls.SetEditText(EditBox::ThreadCount, threads);

        OnDownloadClicked(context);

        EXPECT_EQ(state.downloadParams->threadCount, 0);
        ASSERT_TRUE(TickUntilFinished());
        ExpectFinishedDisplay();
        EXPECT_EQ(ReadWholeFile(FileOnDisk(state.downloadFileName)), expected);
    }
}

TEST_F(StartDownloadTest, RightClickDownloadsTheCurrentRowAndKeepsItsUrl) {
    MakeDownloadFolder();
    // Row 1 holds the play page of song 116717; the right click resolves it to that song's media
    // URL.
    controls.rows = {{"other", config.siteBaseUrl + "m/1/"},
                     {"song", PlayPageUrlForSong(config, "116717")}};
    controls.currentRow = 1;

    OnTrackRightClicked(context);

    const Text mediaUrl = MediaOfSong(116717);
    EXPECT_EQ(state.mediaUrl, mediaUrl);
    EXPECT_EQ(controls.EditText(EditBox::MediaUrl), mediaUrl);
    EXPECT_TRUE(controls.playerUrl.empty());  // a download never touches the player
    ASSERT_TRUE(TickUntilFinished());
    ExpectFinishedDisplay();
    EXPECT_EQ(ReadWholeFile(FileOnDisk(state.downloadFileName)), WebRequest(mediaUrl));
}

// A slow download: running lines on the way, and the whole file the moment the monitor
// declares it complete.
TEST_F(StartDownloadTest, SlowDownloadShowsRunningLinesThenTheWholeFile) {
    MakeDownloadFolder();
    // At 400000 bytes a second, 200000 bytes take about half a second, so the 10 ms ticks see it
    // partway.
    constexpr int64_t kSize = 200000;
    demo::Fault slow;
    slow.throttleBytesPerSecond = 400000;
    site.SetFault("/djmusic/gen/200000.bin", slow);

    StartDownload(state, GeneratedUrl(kSize), controls, controls, kProgressTickMs, 1,
                  DownloadFolder(config));
    ASSERT_TRUE(TickUntilFinished());

    EXPECT_EQ(ReadWholeFile(FileOnDisk("200000.bin")), GeneratedBytes(kSize));
    ExpectFinishedDisplay();
    // On the way the running line showed rising percentages below 100.
    bool sawRunning = false;
    for (const Text& line : captions) {
        if (line.rfind("正在下载...  已下载 ", 0) == 0) {
            sawRunning = true;
            // A running line never shows 100%; only the finished line does.
            EXPECT_EQ(line.find("100%"), Text::npos) << line;
        }
    }
    EXPECT_TRUE(sawRunning);
}

TEST_F(StartDownloadTest, SecondDownloadResetsTheBarAndIsFollowedInstead) {
    MakeDownloadFolder();
    demo::Fault slow;
    // At 100000 bytes a second, 3000000 bytes would take about 30 seconds, so the first job is
    // only followed until its bar moves.
    slow.throttleBytesPerSecond = 100000;
    site.SetFault("/djmusic/gen/3000000.bin", slow);
    StartDownload(state, GeneratedUrl(3000000), controls, controls, kProgressTickMs, 1,
                  DownloadFolder(config));
    ASSERT_TRUE(TickUntil([this] { return controls.progressPosition > 0; }));
    ASSERT_NE(controls.timerInterval, 0);
    ASSERT_GT(controls.progressPosition, 0);

    StartDownload(state, GeneratedUrl(5000), controls, controls, kProgressTickMs, 4,
                  DownloadFolder(config));
    // Starting the second download resets the bar to 0 at once, before any tick.
    EXPECT_EQ(controls.progressPosition, 0);
    EXPECT_EQ(state.downloadFileName, "5000.bin");

    ASSERT_TRUE(TickUntilFinished());
    // The monitor now follows 5000.bin, so the size it reports is that file's.
    EXPECT_EQ(state.fileSizeOnDisk, 5000);
    EXPECT_EQ(ReadWholeFile(FileOnDisk("5000.bin")), GeneratedBytes(5000));
}

// Every download asked for runs, also one asked for while another's play page is on its way;
// the window shows the one asked for last, although the older one's page came in after it.
TEST_F(StartDownloadTest, DownloadsAskedForDuringWaitsAllCompleteAndTheNewestIsShown) {
    MakeDownloadFolder();
    // The page of the older track is held back until the gate opens.
    const demo::DemoTrack older = demo::CategoryTracks(0).at(0);
    const std::string olderPage = "m/" + std::to_string(older.id) + "/";
    const auto gate = HoldPage(site, "/" + olderPage);
    controls.rows = {{"slow", config.siteBaseUrl + olderPage}};
    controls.currentRow = 0;
    // This callback runs while the right click waits for the page. It starts the newer download
    // and only then lets the older page through, so the older page arrives last.
    controls.onWait.push_back([&](PageFetch&) {
        OnDownloadClicked(context);  // the ID box's 116717, resolved and started at once
        gate->Open();
    });

    OnTrackRightClicked(context);

    const Text olderUrl = MediaOfSong(static_cast<int>(older.id));
    const Text newerUrl = MediaOfSong(116717);
    // The two names differ, so each file can be checked on its own.
    ASSERT_NE(DownloadFileNameOf(olderUrl), DownloadFileNameOf(newerUrl));
    EXPECT_EQ(controls.EditText(EditBox::MediaUrl), newerUrl);
    EXPECT_EQ(state.downloadFileName, DownloadFileNameOf(newerUrl));
    EXPECT_TRUE(state.mediaUrl.empty());  // the older right click shows nothing of its own
    ASSERT_TRUE(TickUntilFinished());
    ExpectFinishedDisplay();
    EXPECT_EQ(state.fileSizeOnDisk, static_cast<int64_t>(WebRequest(newerUrl).size()));
    // The older job ran beside it, unseen.
    const std::filesystem::path olderFile = FileOnDisk(DownloadFileNameOf(olderUrl));
    // The monitor no longer follows the older job, so the test polls for up to 30 seconds for its
    // file to appear.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(olderFile) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(ReadWholeFile(olderFile), WebRequest(olderUrl));
    EXPECT_EQ(ReadWholeFile(FileOnDisk(DownloadFileNameOf(newerUrl))), WebRequest(newerUrl));
}

// Until the first byte the status line says the server is being reached, not "0KB".
TEST_F(StartDownloadTest, ConnectingLineUntilTheFirstByte) {
    MakeDownloadFolder();
    const auto gate = HoldPage(site, "/djmusic/gen/6000.bin");
    StartDownload(state, GeneratedUrl(6000), controls, controls, kProgressTickMs, 2,
                  DownloadFolder(config));
    // The tick comes only after the request reaches the server, so the status shows connecting
    // rather than 0KB.
    ASSERT_TRUE(WaitForRequest(site, "/djmusic/gen/6000.bin"));

    OnProgressTick(context);
    EXPECT_EQ(controls.captions[Label::Status], "正在连接...");
    EXPECT_EQ(controls.timerInterval, 100);

    gate->Open();
    ASSERT_TRUE(TickUntilFinished());
    ExpectFinishedDisplay();
    EXPECT_EQ(ReadWholeFile(FileOnDisk("6000.bin")), GeneratedBytes(6000));
}

// Two tracks whose URLs end in the same name: the newer request is the one fetched and followed.
TEST_F(StartDownloadTest, SameFileNameFromAnotherUrlIsFetchedFromTheNewerOne) {
    MakeDownloadFolder();
    demo::Fault slow;
    slow.throttleBytesPerSecond = 100000;
    site.SetFault("/djmusic/gen/3000000.bin", slow);
    demo::Fault toOlder;
    toOlder.redirectTo = GeneratedUrl(3000000);
    site.SetFault("/djmusic/a/track.bin", toOlder);
    demo::Fault toNewer;
    toNewer.redirectTo = GeneratedUrl(5000);
    site.SetFault("/djmusic/b/track.bin", toNewer);
    StartDownload(state, config.mediaBaseUrl + "djmusic/a/track.bin", controls, controls,
                  kProgressTickMs, 1, DownloadFolder(config));
    // The older job is first let receive bytes, so it is under way when the newer job for the same
    // name starts.
    ASSERT_TRUE(TickUntil([this] { return controls.progressPosition > 0; }));

    StartDownload(state, config.mediaBaseUrl + "djmusic/b/track.bin", controls, controls,
                  kProgressTickMs, 4, DownloadFolder(config));
    ASSERT_TRUE(TickUntilFinished());
    ExpectFinishedDisplay();
    EXPECT_EQ(state.fileSizeOnDisk, 5000);
    EXPECT_EQ(ReadWholeFile(FileOnDisk("track.bin")), GeneratedBytes(5000));
    // No part file is left behind under the shared name.
    EXPECT_FALSE(std::filesystem::exists(FileOnDisk(".track.bin.part")));
}

}  // namespace
}  // namespace djfetch
