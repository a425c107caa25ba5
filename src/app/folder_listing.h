#pragma once
// The names of the files in the download folder, read at once and kept until read again, so that
// a list of thousands of tracks can ask about each of them without touching the disk.

#include <string>
#include <unordered_set>

namespace djfetch {

class FolderListing {
public:
    // Reads the names of the plain files in `folder` (the file system's form); hidden ones (a
    // download's part file, a copy being tagged) are left out. A folder that is missing or cannot
    // be read lists nothing. Returns false in that case.
    bool Read(const std::string& folder);

    // A plain file of this name (UTF-8, no folder) was in the folder when it was read.
    bool Has(const std::string& fileName) const { return names_.count(fileName) > 0; }
    size_t Size() const { return names_.size(); }

private:
    std::unordered_set<std::string> names_;
};

}  // namespace djfetch
