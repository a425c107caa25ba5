// Where a download from the window lands: beside a program in a folder named in any script, or,
// for an installed program, in the user's download folder.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "app/download_folder.h"
#include "app/handler_fixture.h"
#include "download/start_download.h"
#include "http/web_request.h"
#include "text/utf8.h"

namespace djfetch {
namespace {

class DownloadLocationTest : public HandlerFixture {
protected:
    // A temporary HOME; the real environment is never read.
    EnvironmentLookup Environment() const {
        return [this](const char* name) -> std::optional<std::string> {
            if (std::string(name) == "HOME") {
                return programDirectory.Path().string();
            }
            return std::nullopt;
        };
    }

    // The Download button with the start-up song ID, ticked until the monitor stops; returns
    // the file where the download should have landed, in the file system's form.
    std::filesystem::path DownloadTheSong() {
        OnDownloadClicked(context);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (controls.timerInterval != 0 && std::chrono::steady_clock::now() < deadline) {
            OnProgressTick(context);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(controls.timerInterval, 0) << "the download did not finish";
        EXPECT_EQ(controls.captions[Label::Status].rfind("下载完成...  已下载 100%", 0), 0u)
            << controls.captions[Label::Status];
        return std::filesystem::path(
            Gb18030ToUtf8(DownloadFolder(config) + "/" + state.downloadFileName));
    }

    std::string SongBytes() const {
        return WebRequest(config.mediaBaseUrl + "djmusic/" +
                          Utf8ToGbk(demo::MediaPathOfSong(116717)) + ".mp4");
    }
};

TEST_F(DownloadLocationTest, ProgramFolderNamedOutsideGbkGetsTheFile) {
    const std::filesystem::path program =
        programDirectory.Path() / Utf8(u8"音乐") / Utf8(u8"프로그램 é😀");
    std::filesystem::create_directories(program);
    config.downloadFolder =
        ChooseDownloadFolder(program.string(), IsOwnWritableFolder, Environment());

    const std::filesystem::path file = DownloadTheSong();

    EXPECT_EQ(file.parent_path(), program / Utf8(u8"下载"));
    EXPECT_EQ(ReadWholeFile(file), SongBytes());
    EXPECT_FALSE(std::filesystem::exists(programDirectory.Path() / Utf8(u8"音乐") / "??"));
}

TEST_F(DownloadLocationTest, InstalledProgramDownloadsIntoTheUsersDownloadFolder) {
    const bool existedBefore = std::filesystem::exists(Utf8(u8"/usr/bin/下载"));
    config.downloadFolder = ChooseDownloadFolder("/usr/bin", IsOwnWritableFolder, Environment());

    const std::filesystem::path file = DownloadTheSong();

    EXPECT_EQ(file.parent_path(), programDirectory.Path() / "Downloads" / Utf8(u8"下载"));
    EXPECT_EQ(ReadWholeFile(file), SongBytes());
    EXPECT_EQ(std::filesystem::exists(Utf8(u8"/usr/bin/下载")), existedBefore);
}

}  // namespace
}  // namespace djfetch
