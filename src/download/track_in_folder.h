#pragma once
// How a track of the list is recognised in the download folder without fetching its play page:
// by this run's downloads of it, by the name 按曲名命名 gives it, and by its media file's name
// once a preview or a download has resolved its play page.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/app_state.h"
#include "text/text.h"

namespace djfetch {

// The file name (the file system's form) that naming gives a track listed as `listedName` (GBK,
// as the site gave it) with `extension`; empty when nothing of the name is left for one.
std::string TrackFileName(const Text& listedName, std::string_view extension);

// Remembers the media file `playPageUrl` resolved to, for the marks and the batches to come, and
// returns its name (the file system's form; empty for no play page).
std::string RememberMediaFile(AppState& state, const Text& playPageUrl, const Text& mediaUrl);

// The path (the file system's form) of the file `fileName` in `folder` when a plain file stands
// there now; empty otherwise, and for an empty or hidden name (a part file, a failed resolution's
// ".mp4"), which is never a track's file.
std::string TrackFileIn(const std::string& folder, const std::string& fileName);

// The names the track's file may have in the folder, surest first: the files of this run's
// finished downloads of its play page, its media file's name, the name naming gives it.
class TrackFinder {
public:
    // Reads this run's finished downloads once, so that asking about many rows stays cheap.
    explicit TrackFinder(const AppState& state);

    std::vector<std::string> Candidates(const Text& listedName, const Text& playPageUrl) const;

    // One of the candidates was in the folder when it was last read (state.folderFiles).
    bool InListing(const Text& listedName, const Text& playPageUrl) const;

    // The path (the file system's form) of the first candidate that is a file in `folder` now,
    // as the disk says, not the listing; empty when there is none.
    std::string OnDisk(const Text& listedName, const Text& playPageUrl,
                       const std::string& folder) const;

private:
    const AppState& state_;
    std::unordered_map<Text, std::vector<std::string>> finishedFiles_;  // by play page
};

}  // namespace djfetch
