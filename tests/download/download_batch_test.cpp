// Downloading many tracks at once and the records the downloads window lists: one job per
// selected row in list order, one record per download asked for, the window opening by itself
// once, a close in the middle of a batch, and the actions on a record.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/handler_fixture.h"
#include "catalogue/category_table.h"
#include "catalogue/track_list.h"
#include "download/download_naming.h"
#include "download/download_records.h"
#include "download/download_row.h"
#include "download/start_download.h"
#include "engine/download_engine.h"
#include "held_page.h"
#include "http/web_request.h"
#include "playback/song_resolution.h"

namespace djfetch {
namespace {

class DownloadBatchTest : public HandlerFixture {
protected:
    DownloadBatchTest() { MakeDownloadFolder(); }

    // Songs whose media paths are plain ASCII, so a test can hold their files by path.
    static std::vector<int64_t> AsciiSongs(size_t count) {
        std::vector<int64_t> songs;
        for (const demo::DemoTrack& track : demo::CategoryTracks(1)) {
            if (track.id % 4 != 2 && songs.size() < count) {
                songs.push_back(track.id);
            }
        }
        return songs;
    }

    // Fills the in-memory list with one row per song, as the category page would.
    void ListSongs(const std::vector<int64_t>& songs) {
        for (const int64_t id : songs) {
            const int row = controls.AppendRow();
            controls.SetCellText(row, kNameColumn, "曲" + std::to_string(id));
            controls.SetCellText(row, kPlayPageColumn,
                                 PlayPageUrlForSong(config, std::to_string(id)));
        }
    }

    Text MediaUrlOf(int64_t id) const {
        return config.mediaBaseUrl + "djmusic/" + Utf8ToGbk(demo::MediaPathOfSong(id)) + ".mp4";
    }

    std::shared_ptr<demo::Gate> HoldMedia(int64_t id) {
        auto gate = std::make_shared<demo::Gate>();
        demo::Fault hold;
        hold.holdAfterBytes = 0;
        hold.gate = gate;
        site.SetFault("/djmusic/" + demo::MediaPathOfSong(id) + ".mp4", hold);
        return gate;
    }

    // Waits for the job to complete or fail; its state then, or the unfinished one after 30 s.
    JobState WaitUntilEnded(JobId job) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        JobState now = GetJobInfo(state.downloadEngine, job).state;
        while (JobUnfinished(now) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            now = GetJobInfo(state.downloadEngine, job).state;
        }
        return now;
    }

    std::filesystem::path FileOf(int64_t id) const {
        return std::filesystem::path(
            Gb18030ToUtf8(DownloadFolder(config) + "/" + DownloadFileNameOf(MediaUrlOf(id))));
    }
};

TEST_F(DownloadBatchTest, EverySelectedRowGetsItsOwnJobInListOrder) {
    const std::vector<int64_t> songs = AsciiSongs(4);
    ListSongs(songs);
    controls.selectedRows = {0, 2, 3};

    OnTrackRightClicked(context);

    const std::vector<int64_t> wanted = {songs[0], songs[2], songs[3]};
    ASSERT_EQ(state.downloads.size(), wanted.size());
    ASSERT_EQ(controls.waitedUrls.size(), wanted.size());
    for (size_t i = 0; i < wanted.size(); ++i) {
        SCOPED_TRACE(wanted[i]);
        EXPECT_EQ(controls.waitedUrls[i], PlayPageUrlForSong(config, std::to_string(wanted[i])));
        EXPECT_EQ(state.downloads[i].name, "曲" + std::to_string(wanted[i]));
        const JobId job = state.downloads[i].jobId;
        EXPECT_NE(job, kNoJob);
        EXPECT_EQ(WaitUntilEnded(job), JobState::kComplete);
        EXPECT_EQ(GetJobInfo(state.downloadEngine, job).sourceUrl, MediaUrlOf(wanted[i]));
        const std::string expected = WebRequest(MediaUrlOf(wanted[i]));
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(ReadWholeFile(FileOf(wanted[i])), expected);
    }
    // The window follows the download asked for last, as for single clicks.
    EXPECT_EQ(state.followedJob, state.downloads.back().jobId);
    EXPECT_EQ(controls.EditText(EditBox::MediaUrl), MediaUrlOf(songs[3]));
    EXPECT_EQ(state.mediaUrl, MediaUrlOf(songs[3]));
}

TEST_F(DownloadBatchTest, ACloseDuringTheBatchStopsIt) {
    const std::vector<int64_t> songs = AsciiSongs(3);
    ListSongs(songs);
    controls.selectedRows = {0, 1, 2};
    controls.onWait.push_back([](PageFetch&) {});
    controls.onWait.push_back([this](PageFetch&) { controls.closing = true; });

    OnTrackRightClicked(context);

    // The first row's job started; the close came while the second page was on its way, so
    // neither that row nor the third starts anything, and the third page is never asked for.
    ASSERT_EQ(state.downloads.size(), 1u);
    EXPECT_EQ(state.downloads[0].name, "曲" + std::to_string(songs[0]));
    EXPECT_EQ(controls.waitedUrls.size(), 2u);
}

TEST_F(DownloadBatchTest, TheRowUnderTheCursorAloneWhenNothingIsSelected) {
    const std::vector<int64_t> songs = AsciiSongs(2);
    ListSongs(songs);
    controls.currentRow = 1;

    OnTrackRightClicked(context);

    ASSERT_EQ(state.downloads.size(), 1u);
    EXPECT_EQ(state.downloads[0].name, "曲" + std::to_string(songs[1]));
}

TEST_F(DownloadBatchTest, TheDownloadButtonRecordsTheSongId) {
    controls.SetEditText(EditBox::SongId, "116717");
    OnDownloadClicked(context);
    ASSERT_EQ(state.downloads.size(), 1u);
    EXPECT_EQ(state.downloads[0].name, "116717");
    EXPECT_EQ(state.downloads[0].category, "");  // listed under no category
    EXPECT_EQ(WaitUntilEnded(state.downloads[0].jobId), JobState::kComplete);
}

// The status line follows one download; the first time a second one is asked for while another
// waits or runs, the window that lists them all comes up, and only that time.
TEST_F(DownloadBatchTest, TheDownloadsWindowOpensItselfOnceForConcurrentDownloads) {
    const std::vector<int64_t> songs = AsciiSongs(3);
    ListSongs(songs);
    std::vector<std::shared_ptr<demo::Gate>> gates;
    for (const int64_t id : songs) {
        gates.push_back(HoldMedia(id));
    }

    for (int row = 0; row < 3; ++row) {
        controls.currentRow = row;
        OnTrackRightClicked(context);
    }

    ASSERT_EQ(state.downloads.size(), 3u);
    EXPECT_EQ(controls.openedDownloads, std::vector<int>{1});
    EXPECT_TRUE(state.downloadsOpenedItself);
    EXPECT_EQ(CountUnfinishedDownloads(state), 3);
    for (const auto& gate : gates) {
        gate->Open();
    }
    for (const DownloadRecord& record : state.downloads) {
        EXPECT_EQ(WaitUntilEnded(record.jobId), JobState::kComplete);
    }
    EXPECT_EQ(CountUnfinishedDownloads(state), 0);
}

TEST_F(DownloadBatchTest, AskingAgainWhileItRunsShowsTheRowAndAfterItEndedAddsOne) {
    const std::vector<int64_t> songs = AsciiSongs(1);
    ListSongs(songs);
    controls.currentRow = 0;
    const auto gate = HoldMedia(songs[0]);

    OnTrackRightClicked(context);
    OnTrackRightClicked(context);

    ASSERT_EQ(state.downloads.size(), 1u);
    EXPECT_EQ(controls.shownDownloads, std::vector<int>{0});
    EXPECT_TRUE(controls.openedDownloads.empty());

    gate->Open();
    ASSERT_EQ(WaitUntilEnded(state.downloads[0].jobId), JobState::kComplete);
    OnTrackRightClicked(context);
    ASSERT_EQ(state.downloads.size(), 2u);
    EXPECT_NE(state.downloads[1].jobId, state.downloads[0].jobId);
    EXPECT_EQ(WaitUntilEnded(state.downloads[1].jobId), JobState::kComplete);
}

TEST_F(DownloadBatchTest, ClearRemovesOnlyEndedRecordsAndKeepsTheFiles) {
    const std::vector<int64_t> songs = AsciiSongs(2);
    ListSongs(songs);
    const auto gate = HoldMedia(songs[1]);
    controls.selectedRows = {0, 1};
    OnTrackRightClicked(context);
    ASSERT_EQ(state.downloads.size(), 2u);
    const JobId finished = state.downloads[0].jobId;
    const JobId running = state.downloads[1].jobId;
    ASSERT_EQ(WaitUntilEnded(finished), JobState::kComplete);

    EXPECT_EQ(ClearDownloads(state, {finished, running}), 1u);

    ASSERT_EQ(state.downloads.size(), 1u);
    EXPECT_EQ(state.downloads[0].jobId, running);
    EXPECT_TRUE(std::filesystem::exists(FileOf(songs[0])));
    gate->Open();
    EXPECT_EQ(WaitUntilEnded(running), JobState::kComplete);
}

// A retried download that the window follows takes the bar and the status line again: the
// monitor stopped when it failed.
TEST_F(DownloadBatchTest, RetryingTheFollowedDownloadRearmsTheMonitor) {
    const std::vector<int64_t> songs = AsciiSongs(1);
    ListSongs(songs);
    controls.currentRow = 0;
    demo::Fault missing;
    missing.status = 404;
    missing.dropTimes = 1;
    site.SetFault("/djmusic/" + demo::MediaPathOfSong(songs[0]) + ".mp4", missing);

    OnTrackRightClicked(context);
    ASSERT_EQ(state.downloads.size(), 1u);
    const JobId job = state.downloads[0].jobId;
    ASSERT_EQ(WaitUntilEnded(job), JobState::kFailed);
    OnProgressTick(context);
    EXPECT_EQ(controls.timerInterval, 0);
    EXPECT_EQ(DescribeDownload(state, state.downloads[0]).status.rfind("下载失败：", 0), 0u);

    ASSERT_TRUE(RetryDownload(context, job));

    EXPECT_EQ(controls.timerInterval, kProgressTickMs);
    EXPECT_EQ(WaitUntilEnded(job), JobState::kComplete);
    EXPECT_EQ(DescribeDownload(state, state.downloads[0]).status, "下载完成");
    EXPECT_EQ(ReadWholeFile(FileOf(songs[0])), WebRequest(MediaUrlOf(songs[0])));
}

TEST_F(DownloadBatchTest, AQueuedDownloadSaysItWaits) {
    // More downloads than the engine transfers at once: the last one waits for its turn.
    const std::vector<int64_t> songs = AsciiSongs(4);
    ListSongs(songs);
    std::vector<std::shared_ptr<demo::Gate>> gates;
    for (const int64_t id : songs) {
        gates.push_back(HoldMedia(id));
    }
    controls.selectedRows = {0, 1, 2, 3};
    OnTrackRightClicked(context);
    ASSERT_EQ(state.downloads.size(), 4u);
    ASSERT_EQ(GetJobInfo(state.downloadEngine, state.downloads[3].jobId).state, JobState::kQueued);

    OnProgressTick(context);

    EXPECT_EQ(controls.captions[Label::Status], "等待中...");
    const DownloadRow row = DescribeDownload(state, state.downloads[3]);
    EXPECT_EQ(row.status, "等待中");
    EXPECT_EQ(row.percent, -1);
    for (const auto& gate : gates) {
        gate->Open();
    }
    for (const DownloadRecord& record : state.downloads) {
        EXPECT_EQ(WaitUntilEnded(record.jobId), JobState::kComplete);
    }
}

// A newer download of another file under the same name takes a download's place: its row says
// it failed and why, so the desktop hears of it as a failure; nobody cancelled it.
TEST_F(DownloadBatchTest, AReplacedDownloadSaysANewerOneTookItsPlace) {
    const std::vector<int64_t> songs = AsciiSongs(2);
    ListSongs(songs);
    const auto gate = HoldMedia(songs[0]);
    controls.currentRow = 0;
    OnTrackRightClicked(context);
    ASSERT_EQ(state.downloads.size(), 1u);

    DownloadParams newer = *state.downloadParams;
    newer.sourceUrl = MediaUrlOf(songs[1]);
    newer.savePath = GetJobInfo(state.downloadEngine, state.downloads[0].jobId).savePath;
    JobId newerJob = kNoJob;
    ASSERT_TRUE(StartTransfer(state.downloadEngine, newer, true, &newerJob));

    const DownloadRow row = DescribeDownload(state, state.downloads[0]);
    EXPECT_EQ(row.state, JobState::kFailed);
    EXPECT_EQ(row.status, "下载失败：同名文件的新下载已取代它");
    EXPECT_EQ(row.reason, "同名文件的新下载已取代它");
    gate->Open();
    EXPECT_EQ(WaitUntilEnded(newerJob), JobState::kComplete);
}

TEST(SizeTextTest, ReadsAsPeopleRead) {
    const struct {
        int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1 KB"},
        {1536, "2 KB"},
        {1024 * 1024, "1.0 MB"},
        {3 * 1024 * 1024 / 2, "1.5 MB"},
        {5LL << 30, "5.0 GB"},
        {-1, "0 B"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SizeText(c.bytes), c.text) << c.bytes;
    }
}

}  // namespace
}  // namespace djfetch

namespace djfetch {
namespace {

// A row downloaded from the list carries the category the list was filled under, also once
// another category has been chosen.
TEST_F(DownloadBatchTest, ARowCarriesTheCategoryItsListWasFilledUnder) {
    constexpr int kFirst = 9;
    controls.categorySelection = kFirst;
    OnCategorySelected(context);
    ASSERT_FALSE(controls.rows.empty());
    controls.currentRow = 0;
    OnTrackRightClicked(context);
    controls.categorySelection = 1;
    OnCategorySelected(context);
    controls.currentRow = 0;
    OnTrackRightClicked(context);

    ASSERT_EQ(state.downloads.size(), 2u);
    EXPECT_EQ(state.downloads[0].category, "交谊舞曲");
    EXPECT_EQ(state.downloads[1].category, Text(CategoryTable[1].name));
    for (const DownloadRecord& record : state.downloads) {
        WaitUntilEnded(record.jobId);
    }
}

// The action takes complete rows that are not yet named, once; the row then follows the file,
// and a file that went away says so in its row and may be named later.
TEST_F(DownloadBatchTest, NamingTakesCompleteRowsOnceAndTheRowFollowsTheFile) {
    const std::vector<int64_t> songs = AsciiSongs(3);
    ListSongs(songs);
    const auto gate = HoldMedia(songs[2]);
    controls.selectedRows = {0, 1, 2};
    OnTrackRightClicked(context);
    ASSERT_EQ(state.downloads.size(), 3u);
    ASSERT_EQ(WaitUntilEnded(state.downloads[0].jobId), JobState::kComplete);
    ASSERT_EQ(WaitUntilEnded(state.downloads[1].jobId), JobState::kComplete);
    std::vector<std::pair<JobId, Text>> shown;
    for (const DownloadRecord& record : state.downloads) {
        shown.emplace_back(record.jobId, Utf8ToGb18030("Track " + record.name.substr(2)));
    }
    std::filesystem::remove(FileOf(songs[1]));  // gone before it is named

    const std::vector<NamingRow> plan = PlanNaming(state, shown);

    ASSERT_EQ(plan.size(), 2u);  // the third still downloads
    FolderNames names;
    for (const NamingRow& row : plan) {
        ApplyNaming(state, row.jobId, NameFile(row.task, names));
    }
    const DownloadRecord& named = state.downloads[0];
    EXPECT_TRUE(named.named);
    const std::filesystem::path file(Gb18030ToUtf8(SavedFilePath(state, named)));
    EXPECT_EQ(file.filename().string(), "Track " + std::to_string(songs[0]) + ".mp4");
    EXPECT_EQ(ReadWholeFile(file).size(), std::filesystem::file_size(file));
    EXPECT_FALSE(std::filesystem::exists(FileOf(songs[0])));
    EXPECT_EQ(DescribeDownload(state, named).status, "已按曲名命名");

    const DownloadRecord& gone = state.downloads[1];
    EXPECT_FALSE(gone.named);
    EXPECT_EQ(SavedFilePath(state, gone), GetJobInfo(state.downloadEngine, gone.jobId).savePath);
    EXPECT_EQ(DescribeDownload(state, gone).status, "下载完成：未能按曲名命名（文件已不在）");

    gate->Open();
    ASSERT_EQ(WaitUntilEnded(state.downloads[2].jobId), JobState::kComplete);
    const std::vector<NamingRow> again = PlanNaming(state, shown);
    ASSERT_EQ(again.size(), 2u);  // the gone one may be tried again; the named one is left alone
    EXPECT_EQ(again[0].jobId, state.downloads[1].jobId);
    EXPECT_EQ(again[1].jobId, state.downloads[2].jobId);
}

// Renamed but not tagged (here no hidden copy could be made, as on a full disk): the row reads
// as named with the reason, stays open to the action, which then writes the tags only.
TEST_F(DownloadBatchTest, ARowWhoseTagsFailedGetsItsTagsOnTheNextPass) {
    const std::vector<int64_t> songs = AsciiSongs(1);
    ListSongs(songs);
    controls.currentRow = 0;
    OnTrackRightClicked(context);
    ASSERT_EQ(WaitUntilEnded(state.downloads[0].jobId), JobState::kComplete);
    const DownloadRecord& record = state.downloads[0];
    const std::vector<std::pair<JobId, Text>> shown = {{record.jobId, "A - Track"}};
    const std::filesystem::path folder = FileOf(songs[0]).parent_path();
    std::vector<std::filesystem::path> blockers;
    for (int attempt = 1; attempt <= 100; ++attempt) {
        blockers.push_back(folder / (".djfetch-tags-" + std::to_string(getpid()) + "-" +
                                     std::to_string(attempt) + ".mp4"));
        std::ofstream(blockers.back()) << "taken";
    }

    FolderNames names;
    std::vector<NamingRow> plan = PlanNaming(state, shown);
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_FALSE(plan[0].task.tagsOnly);
    ApplyNaming(state, plan[0].jobId, NameFile(plan[0].task, names));

    const std::filesystem::path named = folder / "A - Track.mp4";
    EXPECT_EQ(std::filesystem::path(Gb18030ToUtf8(SavedFilePath(state, record))), named);
    EXPECT_TRUE(record.tagsPending);
    EXPECT_EQ(DescribeDownload(state, record).status, "已按曲名命名：未写入标签（系统错误 17）");
    EXPECT_TRUE(CanBeNamed(state, record));
    const std::string before = ReadWholeFile(named);

    for (const std::filesystem::path& blocker : blockers) {
        std::filesystem::remove(blocker);
    }
    plan = PlanNaming(state, shown);
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_TRUE(plan[0].task.tagsOnly);
    const NamingOutcome outcome = NameFile(plan[0].task, names);
    EXPECT_EQ(outcome.rename, RenameOutcome::kAlreadyNamed);
    EXPECT_EQ(outcome.tags.outcome, TagOutcome::kWritten);
    ApplyNaming(state, plan[0].jobId, outcome);

    EXPECT_EQ(std::filesystem::path(Gb18030ToUtf8(SavedFilePath(state, record))), named);
    EXPECT_NE(ReadWholeFile(named), before);  // the tags are in it now
    EXPECT_FALSE(record.tagsPending);
    EXPECT_EQ(DescribeDownload(state, record).status, "已按曲名命名");
    EXPECT_FALSE(CanBeNamed(state, record));
    EXPECT_TRUE(PlanNaming(state, shown).empty());
}

// The same file asked for again after it ended has two rows: the file is named once.
TEST_F(DownloadBatchTest, TwoRowsOfOneFileNameItOnce) {
    const std::vector<int64_t> songs = AsciiSongs(1);
    ListSongs(songs);
    controls.currentRow = 0;
    OnTrackRightClicked(context);
    ASSERT_EQ(WaitUntilEnded(state.downloads[0].jobId), JobState::kComplete);
    OnTrackRightClicked(context);
    ASSERT_EQ(state.downloads.size(), 2u);
    ASSERT_EQ(WaitUntilEnded(state.downloads[1].jobId), JobState::kComplete);

    const std::vector<NamingRow> plan = PlanNaming(
        state, {{state.downloads[0].jobId, "Track"}, {state.downloads[1].jobId, "Track"}});

    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].jobId, state.downloads[0].jobId);
}

}  // namespace
}  // namespace djfetch
