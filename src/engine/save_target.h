#pragma once
// Where a job's file goes on disk: the save path (GB18030, so GBK for GBK characters) split
// into its folder and a plain file name, both as UTF-8 paths.

#include <filesystem>
#include <optional>

#include "engine/job_status.h"
#include "text/text.h"

namespace djfetch {

struct SaveTarget {
    std::filesystem::path folder;    // created when missing
    std::filesystem::path file;      // the finished download
    std::filesystem::path partFile;  // beside it: a download of unknown size until complete
};

// Splits "folder/name" at its last '/'. nullopt when the name is not a plain file name: empty,
// "." or "..", or holding a separator ('\\' counts too). A path without '/' names a file in the
// working folder.
std::optional<SaveTarget> ParseSaveTarget(const Text& savePath);

// Makes sure the folder exists and may be written, and that the target name may be used
// (`replaceExisting` false: only while nothing stands there). The file already there, if any,
// stays untouched.
JobError CheckTarget(const SaveTarget& target, bool replaceExisting);

}  // namespace djfetch
