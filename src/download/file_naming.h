#pragma once
// Names one finished file after its track: one rename in its own folder that never replaces
// another file, then the track's tags. Free of the window and of the app state, so it runs on
// any thread; the file system's form (UTF-8) throughout.

#include <string>

#include "download/folder_names.h"
#include "download/track_tags.h"

namespace djfetch {

struct NamingTask {
    std::string file;       // the finished file's path
    std::string name;       // the track's name as the list shows it
    std::string genre;      // the category it was listed under; empty when none
    bool tagsOnly = false;  // already named, its tags not written: only the tags are written
};

enum class RenameOutcome {
    kRenamed,       // now under the track's name (with " (2)"... when another file had it)
    kAlreadyNamed,  // it already had that name (or only its tags were asked for)
    kKeptEmpty,     // nothing of the name is left for a file name: the old name stays
    kFailed,        // `error` says why; the file stays as it was, no tags written
};

struct NamingOutcome {
    RenameOutcome rename = RenameOutcome::kFailed;
    int error = 0;     // errno of the rename when it failed
    std::string file;  // where the file is now (the old path unless renamed)
    TagResult tags;    // meaningless when the rename failed
};

// Renames `task.file` to the safe form of `task.name` plus the file's own extension, in the same
// folder, taking " (2)", " (3)"... while another file has the name in any case (`names` holds
// what the batch has seen of the folder), then writes the tags (title and artist from the name,
// the genre) through a copy that replaces the file once complete.
NamingOutcome NameFile(const NamingTask& task, FolderNames& names);

// The rename alone: `file` to the first name of `stem` plus `extension` beside it that no other
// file has in any case. Never replaces a file, also when another program takes a name
// meanwhile. Sets `renamed` to the path it took; returns 0 or the errno that stopped it.
int RenameWithoutReplacing(const std::string& file, const std::string& stem,
                           const std::string& extension, FolderNames& names, std::string& renamed);

}  // namespace djfetch
