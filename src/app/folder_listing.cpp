/*
 * Reads a directory's plain-file names into a set in one pass, so later lookups need no disk
 * access. Read empties the set first, so a failed read leaves it empty.
 */
#include "app/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

namespace djfetch {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

bool FolderListing::Read(const std::string& folder) {
    names_.clear();
    const std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
    if (!dir) {
        return false;
    }
    const int dirFd = dirfd(dir.get());
    while (const dirent* entry = readdir(dir.get())) {
        // Skips ".", ".." and every hidden name.
        if (entry->d_name[0] == '.') {
            continue;
        }
        bool plainFile = entry->d_type == DT_REG;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            // Some file systems do not say; a link to a file counts as the file.
            struct stat info {};
            // Flag 0 makes fstatat follow the link, so a broken link fails and is left out.
            plainFile = fstatat(dirFd, entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode);
        }
        if (plainFile) {
            names_.emplace(entry->d_name);
        }
    }
    return true;
}

}  // namespace djfetch
