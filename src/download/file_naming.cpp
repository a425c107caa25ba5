#include "download/file_naming.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

#include "download/track_file_name.h"

namespace djfetch {

namespace {

// More files of one name than any folder of downloads holds: past it, something is wrong.
constexpr int kMaxAttempts = 10000;

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One rename that fails with EEXIST rather than replace. A file system without the flag (some
// FUSE ones) gets a look first; only a program racing us in that gap could be replaced.
int RenameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    struct stat existing {};
    if (lstat(to.c_str(), &existing) == 0) {
        return EEXIST;
    }
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

bool SameFile(const std::string& one, const std::string& other) {
    struct stat first {};
    struct stat second {};
    return lstat(one.c_str(), &first) == 0 && lstat(other.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

int RenameWithoutReplacing(const std::string& file, const std::string& stem,
                           const std::string& extension, FolderNames& names, std::string& renamed) {
    const std::string folder = FolderOf(file);
    const std::string current = FileNameOf(file);
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        const std::string name = NumberedFileName(stem, extension, attempt);
        if (name.empty()) {
            return ENAMETOOLONG;
        }
        if (name == current) {
            renamed = file;
            return 0;
        }
        if (names.Taken(folder, name, current)) {
            continue;  // one file with the other on a stick
        }
        const int error = RenameNoReplace(file, folder + name);
        if (error == 0) {
            names.Renamed(folder, current, name);
            renamed = folder + name;
            return 0;
        }
        if (error != EEXIST) {
            return error;
        }
        if (SameFile(file, folder + name)) {
            // A stick that ignores case found the file itself: its name differs only in case,
            // and a rename there changes nothing.
            renamed = file;
            return 0;
        }
    }
    return EEXIST;
}

NamingOutcome NameFile(const NamingTask& task, FolderNames& names) {
    NamingOutcome outcome;
    outcome.file = task.file;
    if (task.tagsOnly) {
        outcome.rename = RenameOutcome::kAlreadyNamed;
        outcome.tags = WriteTrackTags(task.file, TagsFromName(task.name, task.genre));
        return outcome;
    }
    struct stat status {};
    if (lstat(task.file.c_str(), &status) != 0) {
        outcome.error = errno;
        return outcome;
    }
    if (!S_ISREG(status.st_mode)) {
        outcome.error = ENOENT;  // something else took its name: the download is gone
        return outcome;
    }
    const std::string stem = SafeFileStem(task.name);
    if (stem.empty()) {
        outcome.rename = RenameOutcome::kKeptEmpty;
    } else {
        std::string renamed;
        outcome.error = RenameWithoutReplacing(
            task.file, stem, FileExtensionOf(FileNameOf(task.file)), names, renamed);
        if (outcome.error != 0) {
            return outcome;
        }
        outcome.rename =
            renamed == task.file ? RenameOutcome::kAlreadyNamed : RenameOutcome::kRenamed;
        outcome.file = renamed;
    }
    outcome.tags = WriteTrackTags(outcome.file, TagsFromName(task.name, task.genre));
    return outcome;
}

}  // namespace djfetch
