// Downloads that fail: the status line says why at the next tick, the timer stops, the bar
// resets and the next download works; a complete file of the same name survives a failed
// download and is replaced only by a complete one.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "app/handler_fixture.h"
#include "download/download_row.h"
#include "download/failure_reason.h"
#include "download/progress_monitor.h"
#include "download/start_download.h"
#include "engine/download_engine.h"
#include "engine/engine_seams.h"
#include "loopback_port.h"

namespace djfetch {
namespace {

constexpr char kFailedPrefix[] = "下载失败...  ";
constexpr char kFinishedPrefix[] = "下载完成...  已下载 100%   ";

std::string GeneratedBytes(int64_t size) {
    std::string bytes(static_cast<size_t>(size), '\0');
    for (int64_t i = 0; i < size; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<char>(demo::GeneratedByte(i));
    }
    return bytes;
}

TEST(FailureReasonTest, EveryEngineErrorHasAShortReason) {
    const struct {
        JobError error;
        const char* reason;
    } cases[] = {
        {JobError::kHttpStatus, "服务器拒绝"},
        {JobError::kConnectFailed, "无法连接"},
        {JobError::kRetriesSpent, "重试次数用尽"},
        {JobError::kDiskFull, "磁盘已满"},
        {JobError::kFileError, "无法写入下载文件夹"},
        {JobError::kTransferError, "传输出错"},
        {JobError::kBadResponse, "服务器应答有误"},
        {JobError::kBadUrl, "下载地址无效"},
        {JobError::kBadTarget, "文件名无效"},
        {JobError::kTargetExists, "文件已存在"},
        {JobError::kCancelled, "已取消"},
        {JobError::kSourceChanged, "服务器上的文件已更改"},
        {JobError::kReplaced, "同名文件的新下载已取代它"},
        {JobError::kCertUntrusted, "证书不受信任"},
        {JobError::kCertExpired, "证书已过期"},
        {JobError::kCertWrongHost, "证书与网址不符"},
        {JobError::kProxyUnreachable, "无法连接代理服务器"},
        {JobError::kProxyLogin, "代理服务器要求登录"},
        {JobError::kCompressed, "服务器发来压缩数据"},
        {JobError::kNoBody, "服务器应答没有内容"},
        {JobError::kProxyRefused, "代理服务器拒绝"},
        {JobError::kNone, "未知错误"},
        {static_cast<JobError>(999), "未知错误"},  // a value appended to the engine later
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FailureReason(c.error), c.reason) << static_cast<int>(c.error);
    }
    EXPECT_EQ(FailureReason(JobError::kHttpStatus, 404), "服务器拒绝 404");
    EXPECT_EQ(FailureReason(JobError::kProxyRefused, 403), "代理服务器拒绝 403");
}

class DownloadFailureTest : public HandlerFixture {
protected:
    DownloadFailureTest() {
        folder = MakeDownloadFolder();
        // Retries are the engine's business; short back-offs keep a lost cause short.
        state.downloadParams->retryDelayMs = 10;
    }

    Text GeneratedUrl(int64_t size) const {
        return config.mediaBaseUrl + "djmusic/gen/" + std::to_string(size) + ".bin";
    }

    void Start(const Text& url, const Text& into) {
        StartDownload(state, url, controls, controls, kProgressTickMs, 4, into);
    }
    void Start(const Text& url) { Start(url, DownloadFolder(config)); }

    // Waits until the engine's job has ended one way or the other.
    bool WaitForJobEnd() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            const JobState job = GetJobState(state.downloadEngine);
            if (job == JobState::kFailed || job == JobState::kComplete) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Ticks like the window's timer until the monitor stops it; false when it never does.
    bool TickUntilStopped(const std::function<void()>& afterTick = [] {}) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            OnProgressTick(context);
            afterTick();
            if (controls.timerInterval == 0) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    Text Status() { return controls.captions[Label::Status]; }

    void ExpectFinished() {
        EXPECT_EQ(Status().rfind(kFinishedPrefix, 0), 0u) << Status();
        EXPECT_EQ(controls.timerInterval, 0);
        EXPECT_EQ(controls.progressPosition, 0);
    }

    std::filesystem::path folder;
};

// The first tick after the engine gives up shows it: within one tick interval.
TEST_F(DownloadFailureTest, FailureShowsAtTheNextTickAndTheNextDownloadWorks) {
    const std::filesystem::path notAFolder = programDirectory.Path() / "file-not-folder";
    std::ofstream(notAFolder).put('x');
    const Text unwritable = Utf8ToGb18030(notAFolder.string()) + "/下载";
    demo::Fault refused;
    refused.status = 404;
    site.SetFault("/djmusic/gen/1000.bin", refused);

    const struct {
        const char* name;
        Text url;
        Text folder;
        const char* reason;
    } cases[] = {
        {"the server refuses the file", GeneratedUrl(1000), DownloadFolder(config),
         "服务器拒绝 404"},
        {"the host is down",
         "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/djmusic/a.mp4",
         DownloadFolder(config), "无法连接"},
        {"the folder cannot be made", GeneratedUrl(2000), unwritable, "无法写入下载文件夹"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controls.progressPosition = 30;  // left over from an earlier download
        Start(c.url, c.folder);
        OnProgressTick(context);  // while the engine is still trying: no verdict yet
        ASSERT_TRUE(WaitForJobEnd());
        ASSERT_EQ(GetJobState(state.downloadEngine), JobState::kFailed);

        OnProgressTick(context);

        EXPECT_EQ(Status(), Text(kFailedPrefix) + c.reason);
        EXPECT_EQ(controls.timerInterval, 0);
        EXPECT_EQ(controls.progressPosition, 0);

        // The next download works as usual.
        Start(GeneratedUrl(3000));
        EXPECT_EQ(controls.timerInterval, kProgressTickMs);
        ASSERT_TRUE(TickUntilStopped());
        ExpectFinished();
        EXPECT_EQ(ReadWholeFile(folder / "3000.bin"), GeneratedBytes(3000));
        std::filesystem::remove(folder / "3000.bin");
    }
}

// No network (the engine's socket seam finds no route) while the held connections stall: the
// status line and the row say so, the bar stays where the bytes are, and both go on once the
// network is back.
TEST_F(DownloadFailureTest, WaitingForTheNetworkShowsInTheRowAndTheStatusLine) {
    auto dark = std::make_shared<std::atomic<bool>>(false);
    EngineSeams seams;
    seams.socketGate = [dark] { return dark->load() ? ENETUNREACH : 0; };
    InstallEngine(state.downloadEngine, std::move(seams));
    state.downloadParams->requestTimeoutMs = 300;
    state.downloadParams->stallTimeoutMs = 300;
    constexpr int64_t kSize = 2000000;
    auto gate = std::make_shared<demo::Gate>();
    demo::Fault held;
    held.holdAfterBytes = 100000;
    held.gate = gate;
    site.SetFault("/djmusic/gen/2000000.bin", held);
    Start(GeneratedUrl(kSize));
    const auto waitFor = [](auto condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return condition();
    };
    ASSERT_TRUE(waitFor([&] { return GetReceivedBytes(state.downloadEngine) > 0; }));
    *dark = true;
    ASSERT_TRUE(waitFor([&] { return WaitingForNetwork(state.downloadEngine); }));

    OnProgressTick(context);
    EXPECT_EQ(Status(), "等待网络连接...");
    EXPECT_EQ(controls.timerInterval, kProgressTickMs);
    const int position = controls.progressPosition;
    EXPECT_GT(position, 0);
    DownloadRecord record;
    record.jobId = GetJobIds(state.downloadEngine).back();
    const DownloadRow row = DescribeDownload(state, record);
    EXPECT_EQ(row.status, "等待网络连接...");
    EXPECT_GT(row.percent, 0);
    EXPECT_TRUE(row.rate.empty());

    gate->Open();
    *dark = false;
    ASSERT_TRUE(TickUntilStopped());
    ExpectFinished();
    EXPECT_EQ(ReadWholeFile(folder / "2000000.bin"), GeneratedBytes(kSize));
}

// The Download button with an ID the site does not know: the play page is missing, so the
// media URL is the bare "djmusic/.mp4", which the media host refuses.
TEST_F(DownloadFailureTest, UnknownSongIdEndsInAFailureLine) {
    controls.SetEditText(EditBox::SongId, "");
    OnDownloadClicked(context);
    ASSERT_TRUE(TickUntilStopped());
    EXPECT_EQ(Status(), Text(kFailedPrefix) + "服务器拒绝 404");
    EXPECT_EQ(controls.progressPosition, 0);
}

// Holds once the engine writes every job to a part file and renames it over the target only
// when complete; an engine that removes the old file at the start fails it.
TEST_F(DownloadFailureTest, CompleteFileIsKeptWhenARedownloadFailsAndReplacedWhenOneCompletes) {
    constexpr int64_t kSize = 300000;
    const std::filesystem::path file = folder / "300000.bin";
    const std::string old = "an older complete download";
    std::ofstream(file, std::ios::binary) << old;

    demo::Fault refused;
    refused.status = 404;
    site.SetFault("/djmusic/gen/300000.bin", refused);
    Start(GeneratedUrl(kSize));
    ASSERT_TRUE(TickUntilStopped());
    EXPECT_EQ(Status(), Text(kFailedPrefix) + "服务器拒绝 404");
    EXPECT_EQ(ReadWholeFile(file), old);

    // Slow enough to be seen half-way: the old file stays whole while the new one is written,
    // and the bar follows the new one without claiming it complete early.
    demo::Fault slow;
    slow.throttleBytesPerSecond = 200000;  // per connection
    site.SetFault("/djmusic/gen/300000.bin", slow);
    Start(GeneratedUrl(kSize));
    bool sawHalfWay = false;
    int halfFiles = 0;
    ASSERT_TRUE(TickUntilStopped([&] {
        if (controls.timerInterval == 0) {
            return;
        }
        if (controls.progressPosition > 0) {
            sawHalfWay = true;
            // The rename may land at any moment, but the name never holds half a file.
            const std::string now = ReadWholeFile(file);
            halfFiles += now == old || now == GeneratedBytes(kSize) ? 0 : 1;
        }
    }));
    EXPECT_TRUE(sawHalfWay);
    EXPECT_EQ(halfFiles, 0) << "ticks that found neither the old file nor the whole new one";
    ExpectFinished();
    EXPECT_EQ(ReadWholeFile(file), GeneratedBytes(kSize));
    EXPECT_FALSE(std::filesystem::exists(folder / ".300000.bin.part"));
}

}  // namespace
}  // namespace djfetch
