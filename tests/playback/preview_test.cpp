// The two preview actions: resolve, hand the URL to the player, show it in the URL box.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/handler_fixture.h"
#include "held_page.h"
#include "playback/song_resolution.h"

namespace djfetch {
namespace {

class PreviewTest : public HandlerFixture {
protected:
    Text MediaOfSong(int id) const {
        return config.mediaBaseUrl + "djmusic/" + Utf8ToGbk(demo::MediaPathOfSong(id)) + ".mp4";
    }

    void ExpectPlaying(const Text& url) {
        EXPECT_EQ(state.mediaUrl, url);
        EXPECT_EQ(controls.playerUrl, url);
        EXPECT_EQ(controls.EditText(EditBox::MediaUrl), url);
    }

    // A preview leaves the download display alone.
    void ExpectDownloadDisplayUntouched() {
        EXPECT_TRUE(controls.progressLog.empty());
        EXPECT_EQ(controls.timerInterval, 0);
        EXPECT_EQ(controls.captions[Label::Status], "歌曲ID就是DJ播放页面网址后面的数字");
        EXPECT_TRUE(state.downloadFileName.empty());
        EXPECT_TRUE(controls.messages.empty());
    }
};

TEST_F(PreviewTest, PlayButtonPlaysTheTypedSong) {
    OnPlayClicked(context);
    ExpectPlaying(MediaOfSong(116717));
    ExpectDownloadDisplayUntouched();
}

TEST_F(PreviewTest, LeftClickPlaysTheCurrentRowAndAnotherRowReplacesIt) {
    controls.categorySelection = 3;
    OnCategorySelected(context);
    const std::vector<demo::DemoTrack> tracks = demo::CategoryTracks(3);
    ASSERT_GE(tracks.size(), 2u);
    ASSERT_EQ(controls.rows.size(), tracks.size());

    controls.currentRow = 0;
    OnTrackLeftClicked(context);
    ExpectPlaying(MediaOfSong(static_cast<int>(tracks[0].id)));

    controls.currentRow = 1;
    OnTrackLeftClicked(context);
    ExpectPlaying(MediaOfSong(static_cast<int>(tracks[1].id)));
    ExpectDownloadDisplayUntouched();
}

TEST_F(PreviewTest, PageWithoutMarkersStillGoesToThePlayer) {
    site.SetPage("m/77/", "<html>moved</html>");
    controls.rows = {{"Gone", config.siteBaseUrl + "m/77/"}};
    controls.currentRow = 0;

    OnTrackLeftClicked(context);

    ExpectPlaying(config.mediaBaseUrl + "djmusic/.mp4");
    ExpectDownloadDisplayUntouched();
}

TEST_F(PreviewTest, PreviewDuringADownloadLeavesItsDisplayAlone) {
    controls.progressPosition = 42;
    controls.timerInterval = 100;
    controls.captions[Label::Status] = "running";

    OnPlayClicked(context);

    EXPECT_EQ(controls.progressPosition, 42);
    EXPECT_TRUE(controls.progressLog.empty());
    EXPECT_EQ(controls.timerInterval, 100);
    EXPECT_EQ(controls.captions[Label::Status], "running");
}

// A preview asked for while another's play page is on its way owns the player: the older one,
// resolved last, does not replace it.
TEST_F(PreviewTest, NewerPreviewDuringTheWaitWins) {
    const auto gate = HoldPage(site, "/m/9001/");
    controls.rows = {{"slow", config.siteBaseUrl + "m/9001/"}};
    controls.currentRow = 0;
    bool olderAborted = false;
    controls.onWait.push_back([&](PageFetch& older) {
        OnPlayClicked(context);  // the ID box's 116717
        olderAborted = older.Aborted();
        gate->Open();
    });

    OnTrackLeftClicked(context);

    ExpectPlaying(MediaOfSong(116717));
    EXPECT_TRUE(olderAborted);
}

// A preview and a download, the second asked for while the first one's play page is held: the
// URL box shows the one clicked last, although the first one's page comes in after it. Each
// still does its own work: the preview plays its track, the download fetches its file.
TEST_F(PreviewTest, UrlBoxShowsTheActionClickedLastDuringAWait) {
    MakeDownloadFolder();
    const demo::DemoTrack held = demo::CategoryTracks(0).at(0);
    const std::string heldPage = "/m/" + std::to_string(held.id) + "/";
    const Text heldUrl = MediaOfSong(static_cast<int>(held.id));
    const Text typedUrl = MediaOfSong(116717);
    struct Case {
        const char* name;
        void (*first)(AppContext&);   // on the held row
        void (*second)(AppContext&);  // on the typed ID, during the first one's wait
        Text playerUrl;
        Text downloadUrl;
    };
    const Case cases[] = {
        {"preview, then download", OnTrackLeftClicked, OnDownloadClicked, heldUrl, typedUrl},
        {"download, then preview", OnTrackRightClicked, OnPlayClicked, typedUrl, heldUrl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto gate = HoldPage(site, heldPage);
        controls.rows = {{"slow", config.siteBaseUrl + heldPage.substr(1)}};
        controls.currentRow = 0;
        controls.onWait.push_back([&](PageFetch&) {
            c.second(context);
            gate->Open();
        });

        c.first(context);

        EXPECT_EQ(controls.EditText(EditBox::MediaUrl), typedUrl);
        EXPECT_EQ(controls.playerUrl, c.playerUrl);
        EXPECT_EQ(state.downloadUrl, c.downloadUrl);
    }
}

TEST_F(PreviewTest, WindowClosingDuringTheWaitPlaysNothing) {
    controls.onWait.push_back([this](PageFetch&) { controls.closing = true; });
    OnPlayClicked(context);
    EXPECT_TRUE(controls.playerUrl.empty());
    EXPECT_TRUE(state.mediaUrl.empty());
}

}  // namespace
}  // namespace djfetch
