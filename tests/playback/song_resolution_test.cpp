// From song IDs and list rows to play pages, and from play pages (served by the demo site) to
// media URLs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/handler_fixture.h"
#include "playback/song_resolution.h"

namespace djfetch {
namespace {

// ResolvePage serves a page at m/900/ on the demo site and resolves it. Media builds the expected
// URL from the media base, "djmusic/", the path and ".mp4".
class SongResolutionTest : public HandlerFixture {
protected:
    // Serves `gbkPage` (converted to UTF-8 like the real site) as a play page and resolves it.
    Text ResolvePage(const Text& gbkPage) {
        site.SetPage("m/900/", GbkToUtf8(gbkPage));
        return ResolveMediaUrl(config, config.siteBaseUrl + "m/900/");
    }

    Text Media(const Text& path) const { return config.mediaBaseUrl + "djmusic/" + path + ".mp4"; }
};

// The ID goes between "m/" and "/" exactly as given: spaces are kept, and an empty ID gives "m//".
TEST_F(SongResolutionTest, PlayPageOfASongIdTakesTheIdUnchanged) {
    const struct {
        Text songId;
        Text page;
    } cases[] = {
        {"116717", "m/116717/"},
        {"", "m//"},
        {"11 67", "m/11 67/"},
        {" 7 ", "m/ 7 /"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlayPageUrlForSong(config, c.songId), config.siteBaseUrl + c.page) << c.songId;
    }
}

// The result is the second column of the current row, or empty when there are no rows or no row is
// current.
TEST_F(SongResolutionTest, CurrentRowGivesItsHiddenColumn) {
    EXPECT_EQ(CurrentRowPlayPageUrl(controls), "");  // no rows, no current row
    controls.rows = {{"A", "http://x/m/1/"}, {"B", "http://x/m/2/"}};
    EXPECT_EQ(CurrentRowPlayPageUrl(controls), "");  // rows but none selected
    controls.currentRow = 1;
    EXPECT_EQ(CurrentRowPlayPageUrl(controls), "http://x/m/2/");
}

TEST_F(SongResolutionTest, DemoSongResolvesToItsMediaFile) {
    const std::string path = demo::MediaPathOfSong(116717);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(ResolveMediaUrl(config, PlayPageUrlForSong(config, "116717")),
              Media(Utf8ToGbk(path)));
}

// The path is the text between the first "', file: '" and the next "', good:". The match is
// case-sensitive. When nothing matches, the path is empty but the URL is still built.
TEST_F(SongResolutionTest, MediaPathIsCutBetweenTheMarkers) {
    const struct {
        const char* what;
        Text page;
        Text path;
    } cases[] = {
        {"one fragment", "player({ id: 1, file: 'x', file: '2019/abc', good: 1 })", "2019/abc"},
        {"first of two fragments", "', file: 'a', good: 1; ', file: 'b', good: 2", "a"},
        {"right marker only before the left", "', good: 0 ', file: 'abc", ""},
        {"capital F in the left marker", "', File: 'abc', good:", ""},
        {"markers next to each other", "', file: '', good:", ""},
        {"no markers at all", "<html>nothing here</html>", ""},
        {"Chinese path as GBK bytes", "', file: '2020/慢摇 串烧', good:", "2020/慢摇 串烧"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ResolvePage(c.page), Media(c.path));
    }
}

// The demo site is destroyed at the end of this block, so the fetch fails and the result is the
// media URL with an empty path.
TEST_F(SongResolutionTest, FailedFetchGivesTheBareMediaUrl) {
    {
        demo::DemoSite gone;
        config.siteBaseUrl = gone.SiteBaseUrl();
    }
    EXPECT_EQ(ResolveMediaUrl(config, PlayPageUrlForSong(config, "116717")), Media(""));
}

}  // namespace
}  // namespace djfetch
