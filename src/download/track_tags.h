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

// Writes `tags` into `path` (the file system's form) through a hidden file beside it
// (tag_copies.h), which is renamed over `path` once complete and on disk. TagLib's edits are
// kept apart from the file (edited_file.h), so the media data is copied once, as it is, by the
// kernel; TagLib only rewrites the tag boxes and the offsets that point into the media. On any
// failure the copy is removed and `path` stays as it was.
TagResult WriteTrackTags(const std::string& path, const TrackTags& tags);

}  // namespace djfetch
