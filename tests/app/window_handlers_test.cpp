// The window's own two handlers, run against the in-memory controls.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "app/app_state.h"
#include "app/event_handlers.h"
#include "app/in_memory_controls.h"
#include "app/window_texts.h"
#include "text/decipher.h"

namespace djfetch {
namespace {

// The plain texts the stored constants were made from (GBK: tests are compiled that way).
constexpr char kPlainTitle[] = "DJ舞曲试听下载 djfetch";
constexpr char kPlainCaption[] = "线程越多下载越快";

class WindowHandlersTest : public ::testing::Test {
protected:
    WindowHandlersTest() { InitGlobals(state); }
    ~WindowHandlersTest() override { ReleaseGlobals(state); }

    AppState state;
    InMemoryControls controls;
    SiteConfig config{"http://127.0.0.1:1/", "http://127.0.0.1:2/", "/tmp"};
    AppContext context{state, controls, config};
};

TEST_F(WindowHandlersTest, StoredTextsDecipherWithTheirKeys) {
    EXPECT_EQ(DecipherText(kWindowTitleText.enciphered, kWindowTitleText.key), kPlainTitle);
    EXPECT_EQ(DecipherText(kCaptionText.enciphered, kCaptionText.key), kPlainCaption);
    // Each constant belongs to its own key only.
    EXPECT_EQ(DecipherText(kWindowTitleText.enciphered, kCaptionText.key), "");
    EXPECT_EQ(DecipherText(kCaptionText.enciphered, kWindowTitleText.key), "");
}

TEST_F(WindowHandlersTest, CreatedSetsTitleAndCaptionAndTouchesNothingElse) {
    OnWindowCreated(context);

    EXPECT_EQ(controls.title, kPlainTitle);
    EXPECT_EQ(controls.captions[Label::Caption], kPlainCaption);
    EXPECT_EQ(controls.captions[Label::Status], "歌曲ID就是DJ播放页面网址后面的数字");
    EXPECT_EQ(controls.EditText(EditBox::SongId), "116717");
    EXPECT_EQ(controls.EditText(EditBox::ThreadCount), "20");
    EXPECT_EQ(controls.EditText(EditBox::MediaUrl), "");
    EXPECT_TRUE(controls.rows.empty());
    EXPECT_TRUE(controls.messages.empty());
}

TEST_F(WindowHandlersTest, CreatedSetsTheTitleBeforeDecodingTheCaptionAndKeepsTheWindowLive) {
    // Record what the window shows each time it gets to handle events during the decoding.
    std::vector<std::pair<Text, Text>> seen;
    std::function<void()> probe = [&] {
        seen.emplace_back(controls.title, controls.captions[Label::Caption]);
        controls.onPendingEvents = probe;
    };
    controls.onPendingEvents = probe;

    OnWindowCreated(context);

    // Events are handled while each text is decoded, one call per decoded byte.
    const size_t bytes =
        (kWindowTitleText.enciphered.size() - 9) / 2 + (kCaptionText.enciphered.size() - 9) / 2;
    ASSERT_EQ(seen.size(), bytes);
    // The first calls come while the title is decoded: nothing is shown yet.
    EXPECT_EQ(seen.front(), std::make_pair(Text(), Text()));
    // The last comes while the caption is decoded: the title is already up.
    EXPECT_EQ(seen.back(), std::make_pair(Text(kPlainTitle), Text()));
}

TEST_F(WindowHandlersTest, SongIdBoxPressEmptiesOnlyThatBoxEveryTime) {
    controls.SetEditText(EditBox::MediaUrl, "http://127.0.0.1:2/djmusic/a.mp4");
    const std::vector<Text> startTexts = {"116717", "", "12 34", "舞曲"};
    for (const Text& start : startTexts) {
        SCOPED_TRACE(start);
        controls.SetEditText(EditBox::SongId, start);
        OnSongIdBoxPressed(context, 5, 7);
        EXPECT_EQ(controls.EditText(EditBox::SongId), "");
        OnSongIdBoxPressed(context, -1, 0);  // the arguments are never read
        EXPECT_EQ(controls.EditText(EditBox::SongId), "");
    }
    EXPECT_EQ(controls.EditText(EditBox::ThreadCount), "20");
    EXPECT_EQ(controls.EditText(EditBox::MediaUrl), "http://127.0.0.1:2/djmusic/a.mp4");
}

}  // namespace
}  // namespace djfetch
