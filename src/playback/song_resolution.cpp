#include "playback/song_resolution.h"

#include <string_view>

#include "catalogue/track_list.h"
#include "http/header_cookie.h"
#include "http/web_request.h"
#include "text/charset.h"

namespace djfetch {

namespace {

constexpr std::string_view kMediaPathStart = "', file: '";
constexpr std::string_view kMediaPathEnd = "', good:";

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
    const Text page = Utf8ToGbk(WebRequest(playPageUrl));
    const Text mediaPath = TextBetween(page, kMediaPathStart, kMediaPathEnd);
    return config.mediaBaseUrl + "djmusic/" + mediaPath + ".mp4";
}

}  // namespace djfetch
