#pragma once
// From a song ID or a track-list row to the play page, and from the play page to the media
// file's URL on the media host. Shared by the preview and the download actions.

#include <memory>
#include <optional>

#include "app/controls.h"
#include "app/site_config.h"
#include "http/page_fetch.h"
#include "text/text.h"

namespace djfetch {

// The site base URL, "m/", the ID as given (not trimmed or checked), "/".
Text PlayPageUrlForSong(const SiteConfig& config, const Text& songId);

// Column 1 of the track list's current row; empty when no row is current.
Text CurrentRowPlayPageUrl(const Controls& controls);

// Fetches the play page and returns the media base URL, "djmusic/", the media path found
// between "', file: '" and "', good:", and ".mp4". A failed fetch or a page without the
// markers gives an empty path, so the URL ends in "djmusic/.mp4".
Text ResolveMediaUrl(const SiteConfig& config, const Text& playPageUrl);

// Fetches the play page while the window goes on (see FetchPage; `newest` as there) and
// resolves it as above; nothing when the window closed meanwhile.
std::optional<Text> ResolveMediaUrlWhileWaiting(Controls& controls, const SiteConfig& config,
                                                const Text& playPageUrl,
                                                std::weak_ptr<PageFetch>* newest = nullptr);

}  // namespace djfetch
