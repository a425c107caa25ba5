#pragma once
// The title, artist and genre written into a finished file (TagLib), so that DJ software lists
// the track by name. The tags go to a copy beside the file, which replaces it only once complete.

#include <string>
#include <string_view>

namespace djfetch {

// UTF-8, as TagLib takes them; an empty field is not written.
struct TrackTags {
    std::string title;
    std::string artist;
    std::string genre;
};

// "artist - title" split at the first " - ", blanks around each part dropped; a name without
// " - " is all title.
TrackTags TagsFromName(std::string_view name, std::string_view genre);

enum class TagOutcome {
    kWritten,
    kNotTaggable,  // a format TagLib cannot tag (or not the format its name says)
    kFailed,       // the copy could not be made or saved; `error` says why
};

struct TagResult {
    TagOutcome outcome = TagOutcome::kWritten;
    int error = 0;  // errno of the failed step; 0 when TagLib could not save the tags
};

// Copies `path` (the file system's form) to a hidden file beside it, writes `tags` into the copy
// and renames the copy over `path`. The media data is copied as it is; TagLib only rewrites the
// tag boxes and the offsets that point into the media. On any failure the copy is removed and
// `path` stays as it was.
TagResult WriteTrackTags(const std::string& path, const TrackTags& tags);

}  // namespace djfetch
