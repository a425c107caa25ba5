/*
 * Turns a song ID or the track list's current row into a play page URL, and a fetched play page
 * into its media file's URL. Both resolving paths take the page as bytes, convert it from UTF-8 to
 * GBK, cut the media path from between two fixed markers and wrap it in the media base URL.
 * ResolveMediaUrl simply blocks, while the waiting form goes through FetchPage and gives nothing
 * when that does.
 */
#include "playback/song_resolution.h"

#include <string_view>

#include "app/page_wait.h"
#include "catalogue/track_list.h"
#include "http/header_cookie.h"
#include "http/web_request.h"
#include "text/charset.h"

namespace djfetch {

namespace {

constexpr std::string_view kMediaPathStart = "', file: '";
constexpr std::string_view kMediaPathEnd = "', good:";

// The media URL a play page (GBK) names.
Text MediaUrlFromPlayPage(const SiteConfig& config, const Text& page) {
    const Text mediaPath = TextBetween(page, kMediaPathStart, kMediaPathEnd);
    // For a path "a/b", the result is mediaBaseUrl followed by "djmusic/a/b.mp4".
    return config.mediaBaseUrl + "djmusic/" + mediaPath + ".mp4";
}

}  // namespace

Text PlayPageUrlForSong(const SiteConfig& config, const Text& songId) {
    return config.siteBaseUrl + "m/" + songId + "/";
}

Text CurrentRowPlayPageUrl(const Controls& controls) {
    const int row = controls.CurrentRow();
    if (row < 0) {
        return Text();
    }
    return controls.CellText(row, kPlayPageColumn);
}

Text ResolveMediaUrl(const SiteConfig& config, const Text& playPageUrl) {
    return MediaUrlFromPlayPage(config, Utf8ToGbk(WebRequest(playPageUrl)));
}

std::optional<Text> ResolveMediaUrlWhileWaiting(Controls& controls, const SiteConfig& config,
                                                const Text& playPageUrl,
                                                std::weak_ptr<PageFetch>* newest) {
    const std::optional<ByteString> page = FetchPage(controls, playPageUrl, newest);
    // A missing page means the window closed, which differs from an empty or failed page.
    if (!page) {
        return std::nullopt;
    }
    return MediaUrlFromPlayPage(config, Utf8ToGbk(*page));
}

}  // namespace djfetch
