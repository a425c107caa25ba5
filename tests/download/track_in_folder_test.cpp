// Tracks already in the download folder: how a track is recognised there (this run's downloads,
// the name naming gives it, its media file's name once known), the list's marks following the
// folder, and a batch leaving out what is there while one row alone is downloaded again.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/folder_listing.h"
#include "app/handler_fixture.h"
#include "catalogue/track_list.h"
#include "download/download_naming.h"
#include "download/download_records.h"
#include "download/download_row.h"
#include "download/file_naming.h"
#include "download/folder_names.h"
#include "download/start_download.h"
#include "download/track_file_name.h"
#include "download/track_in_folder.h"
#include "engine/download_engine.h"
#include "playback/song_resolution.h"
#include "text/plain_name.h"

namespace djfetch {
namespace {

namespace fs = std::filesystem;

// What a user's earlier run left: bytes no download would write.
constexpr char kKeptBytes[] = "kept from an earlier run";

void WriteFile(const fs::path& path, const std::string& bytes = kKeptBytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(FolderListingTest, ListsThePlainFilesOnly) {
    TemporaryDirectory directory;
    const fs::path& folder = directory.Path();
    WriteFile(folder / "a.mp4");
    WriteFile(folder / ".a.mp4.part");            // a download's part file
    WriteFile(folder / ".djfetch-tags-1-1.mp4");  // a copy being tagged
    fs::create_directory(folder / "b.mp4");
    fs::create_symlink(folder / "a.mp4", folder / "c.mp4");
    fs::create_symlink(folder / "gone.mp4", folder / "d.mp4");

    FolderListing listing;
    ASSERT_TRUE(listing.Read(folder.string()));

    EXPECT_TRUE(listing.Has("a.mp4"));
    EXPECT_TRUE(listing.Has("c.mp4"));  // a link to a file stands for the file
    EXPECT_FALSE(listing.Has(".a.mp4.part"));
    EXPECT_FALSE(listing.Has(".djfetch-tags-1-1.mp4"));
    EXPECT_FALSE(listing.Has("b.mp4"));
    EXPECT_FALSE(listing.Has("d.mp4"));
    EXPECT_EQ(listing.Size(), 2u);

    EXPECT_FALSE(listing.Read((folder / "missing").string()));
    EXPECT_EQ(listing.Size(), 0u);  // nothing left from the last reading
}

// The name a track's file is looked for under is the one naming gives it.
TEST(NameLookedForTest, IsTheNameNamingGives) {
    struct Case {
        const char* listed;  // GBK, as the site gives it
        const char* file;    // GBK here for reading; compared in UTF-8
    };
    const Case cases[] = {
        {"DJ默涵 - 沸腾的霓虹", "DJ默涵 - 沸腾的霓虹.mp4"},
        {"<b>新</b>DJ默涵 - 城市霓虹", "新DJ默涵 - 城市霓虹.mp4"},
        {"Drum &amp; Bass: A/B?", "Drum & Bass： A／B？.mp4"},
        {" .hidden. ", "hidden.mp4"},
        {"CON", "CON_.mp4"},
        {"<b></b>", ""},  // nothing left: no name to look for
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listed);
        EXPECT_EQ(TrackFileName(c.listed, ".mp4"), GbkToUtf8(c.file));
    }
}

// Names that need no rule are checked in one pass; every name comes out as the rules make it.
TEST(NameLookedForTest, AgreesWithTheNameRules) {
    Text longest;  // 83 characters, 3 bytes each in UTF-8, and ".mp4": 253 bytes, whole
    for (int i = 0; i < 83; ++i) {
        longest += "舞";
    }
    const Text listed[] = {
        "DJ默涵 - 沸腾的霓虹（车载版）",
        "Drum & Bass (Remix)",
        "end.",
        "end ",
        ".start",
        " start",
        "tab\there",
        "a|b",
        "a<b>c",
        "quote\"d\"",
        "COM1",
        "nul",
        "abc",
        "AUX1",
        "a\x7f"
        "b",
        "C1 &#x85; control",
        "&#xa0;nbsp",
        longest,
        longest + "舞",
        longest + "ab",
        "&#x85;reference",
        "<i>x</i>.",
    };
    for (const Text& name : listed) {
        SCOPED_TRACE(GbkToUtf8(name));
        const std::string stem = SafeFileStem(PlainTrackName(GbkToUtf8(name)));
        for (const std::string extension : {".mp4", ".m4a"}) {
            EXPECT_EQ(TrackFileName(name, extension),
                      stem.empty() ? std::string() : FitFileName(stem, "", extension));
        }
    }
}

class TrackInFolderTest : public HandlerFixture {
protected:
    TrackInFolderTest() : folder(MakeDownloadFolder()) {}

    // Songs whose media paths are plain ASCII, so their files' names are known in advance.
    static std::vector<demo::DemoTrack> AsciiTracks(size_t count) {
        std::vector<demo::DemoTrack> tracks;
        for (const demo::DemoTrack& track : demo::CategoryTracks(1)) {
            if (track.id % 4 != 2 && tracks.size() < count) {
                tracks.push_back(track);
            }
        }
        return tracks;
    }

    void List(const std::vector<demo::DemoTrack>& tracks) {
        for (const demo::DemoTrack& track : tracks) {
            const int row = controls.AppendRow();
            controls.SetCellText(row, kNameColumn, Utf8ToGbk(track.name));
            controls.SetCellText(row, kPlayPageColumn,
                                 PlayPageUrlForSong(config, std::to_string(track.id)));
        }
    }

    static std::string MediaFileOf(const demo::DemoTrack& track) {
        const std::string path = demo::MediaPathOfSong(track.id);
        return path.substr(path.rfind('/') + 1) + ".mp4";
    }

    static fs::path NamedFileOf(const demo::DemoTrack& track) {
        return fs::path(TrackFileName(Utf8ToGbk(track.name), ".mp4"));
    }

    JobState WaitUntilEnded(JobId job) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        JobState now = GetJobInfo(state.downloadEngine, job).state;
        while (JobUnfinished(now) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            now = GetJobInfo(state.downloadEngine, job).state;
        }
        return now;
    }

    std::vector<std::string> PlayPagesFetched() const {
        std::vector<std::string> targets;
        for (const demo::RecordedRequest& request : site.Requests()) {
            if (request.host == "site") {
                targets.push_back(request.target);
            }
        }
        return targets;
    }

    static std::string PlayPageTarget(const demo::DemoTrack& track) {
        return "/m/" + std::to_string(track.id) + "/";
    }

    const fs::path folder;
};

// Each way a track is known in the folder marks its row; the others stay unmarked, and the marks
// follow the folder when it is read again.
TEST_F(TrackInFolderTest, TheListMarksTheTracksInTheFolderAndFollowsIt) {
    const std::vector<demo::DemoTrack> tracks = AsciiTracks(5);
    List(tracks);
    WriteFile(folder / NamedFileOf(tracks[0]));  // named after its track
    WriteFile(folder / MediaFileOf(tracks[1]));  // under its media file's name, not yet known
    WriteFile(folder / ("." + MediaFileOf(tracks[2]) + ".part"));  // still downloading
    fs::create_directory(folder / NamedFileOf(tracks[3]));         // a folder, not a file

    OnDownloadFolderChanged(context);
    EXPECT_EQ(controls.marked, (std::vector<bool>{true, false, false, false, false}));

    // Once a preview has resolved its play page, the media file's name marks the row.
    controls.currentRow = 1;
    OnTrackLeftClicked(context);
    EXPECT_EQ(controls.marked, (std::vector<bool>{true, true, false, false, false}));

    // A file deleted and one added, as in a file manager.
    fs::remove(folder / NamedFileOf(tracks[0]));
    WriteFile(folder / NamedFileOf(tracks[4]));
    OnDownloadFolderChanged(context);
    EXPECT_EQ(controls.marked, (std::vector<bool>{false, true, false, false, true}));
}

// A file this run downloaded and named " (2)" (another file had the name) is still its track's.
TEST_F(TrackInFolderTest, ThisRunsDownloadMarksItsRowUnderTheNameItWasGiven) {
    const std::vector<demo::DemoTrack> tracks = AsciiTracks(2);
    List(tracks);
    controls.currentRow = 0;
    OnTrackRightClicked(context);
    ASSERT_EQ(state.downloads.size(), 1u);
    ASSERT_EQ(WaitUntilEnded(state.downloads[0].jobId), JobState::kComplete);
    const std::string taken = NamedFileOf(tracks[0]).string();
    WriteFile(folder / taken);  // someone else's file of that name
    const std::vector<NamingRow> plan =
        PlanNaming(state, {{state.downloads[0].jobId, Utf8ToGb18030(tracks[0].name)}});
    ASSERT_EQ(plan.size(), 1u);
    FolderNames names;
    ApplyNaming(state, plan[0].jobId, NameFile(plan[0].task, names));
    const fs::path named(Gb18030ToUtf8(SavedFilePath(state, state.downloads[0])));
    ASSERT_NE(named.filename().string(), taken);
    fs::remove(folder / taken);

    OnDownloadFolderChanged(context);
    EXPECT_EQ(controls.marked, (std::vector<bool>{true, false}));

    fs::remove(named);
    OnDownloadFolderChanged(context);
    EXPECT_EQ(controls.marked, (std::vector<bool>{false, false}));
}

// A category page fills its rows marked from the folder as last read.
TEST_F(TrackInFolderTest, AFilledListComesMarked) {
    const std::vector<demo::DemoTrack> tracks = demo::CategoryTracks(2);
    ASSERT_GE(tracks.size(), 3u);
    WriteFile(folder / NamedFileOf(tracks[1]));
    OnDownloadFolderChanged(context);

    controls.categorySelection = 2;
    OnCategorySelected(context);

    ASSERT_EQ(controls.marked.size(), tracks.size());
    for (size_t i = 0; i < tracks.size(); ++i) {
        EXPECT_EQ(controls.marked[i], i == 1) << i;
    }
}

// Of a batch, a track under its own name is left out before its play page is fetched, one under
// its media file's name once the page is in; the rest download. The files that were there stay
// as they were, and their rows say where they are.
TEST_F(TrackInFolderTest, ABatchLeavesOutWhatIsThere) {
    const std::vector<demo::DemoTrack> tracks = AsciiTracks(3);
    List(tracks);
    WriteFile(folder / NamedFileOf(tracks[0]));
    WriteFile(folder / MediaFileOf(tracks[1]));
    controls.selectedRows = {0, 1, 2};

    OnTrackRightClicked(context);

    ASSERT_EQ(state.downloads.size(), 3u);
    const std::vector<std::string> pages = PlayPagesFetched();
    EXPECT_EQ(pages,
              (std::vector<std::string>{PlayPageTarget(tracks[1]), PlayPageTarget(tracks[2])}));
    const fs::path there[] = {folder / NamedFileOf(tracks[0]), folder / MediaFileOf(tracks[1])};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const DownloadRecord& record = state.downloads[i];
        EXPECT_LT(record.jobId, kNoJob);
        EXPECT_EQ(Gb18030ToUtf8(SavedFilePath(state, record)), there[i].string());
        EXPECT_EQ(ReadWholeFile(there[i]), kKeptBytes);
        const DownloadRow row = DescribeDownload(state, record);
        EXPECT_EQ(row.status, "已在下载文件夹");
        EXPECT_TRUE(row.foundInFolder);
        EXPECT_EQ(row.state, JobState::kComplete);
        EXPECT_EQ(row.size, "24 B");
        EXPECT_FALSE(CanBeNamed(state, record));  // its file is left as the user has it
    }
    EXPECT_NE(state.downloads[0].jobId, state.downloads[1].jobId);
    EXPECT_EQ(WaitUntilEnded(state.downloads[2].jobId), JobState::kComplete);
    EXPECT_TRUE(fs::exists(folder / MediaFileOf(tracks[2])));
    // The window comes up once, at the first track left out, so that the user sees it.
    EXPECT_EQ(controls.openedDownloads, std::vector<int>{0});

    // Cleared like any finished row; nothing to retry.
    EXPECT_FALSE(RetryDownload(context, state.downloads[0].jobId));
    EXPECT_EQ(ClearDownloads(state, {state.downloads[0].jobId}), 1u);
    EXPECT_TRUE(fs::exists(there[0]));
}

TEST_F(TrackInFolderTest, ABatchOfTracksAllThereSaysSoOnTheStatusLine) {
    const std::vector<demo::DemoTrack> tracks = AsciiTracks(2);
    List(tracks);
    WriteFile(folder / NamedFileOf(tracks[0]));
    WriteFile(folder / NamedFileOf(tracks[1]));
    controls.selectedRows = {0, 1};

    OnTrackRightClicked(context);

    ASSERT_EQ(state.downloads.size(), 2u);
    EXPECT_TRUE(PlayPagesFetched().empty());
    EXPECT_EQ(controls.captions[Label::Status], "2 首已在下载文件夹，未重新下载");
    EXPECT_EQ(CountUnfinishedDownloads(state), 0);
}

// One row asked for alone is downloaded again, as before: the user asked for that track.
TEST_F(TrackInFolderTest, OneRowAloneIsDownloadedAgain) {
    const std::vector<demo::DemoTrack> tracks = AsciiTracks(1);
    List(tracks);
    WriteFile(folder / NamedFileOf(tracks[0]));
    WriteFile(folder / MediaFileOf(tracks[0]));
    controls.selectedRows = {0};

    OnTrackRightClicked(context);

    ASSERT_EQ(state.downloads.size(), 1u);
    ASSERT_EQ(WaitUntilEnded(state.downloads[0].jobId), JobState::kComplete);
    EXPECT_NE(ReadWholeFile(folder / MediaFileOf(tracks[0])), kKeptBytes);
    EXPECT_EQ(DescribeDownload(state, state.downloads[0]).status, "下载完成");
}

}  // namespace
}  // namespace djfetch
