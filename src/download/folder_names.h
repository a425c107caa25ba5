#pragma once
// The names already in the folders one naming batch renames into, compared as FAT32 and exFAT
// compare them: without regard to case. A name that differs from another only in case is one
// file on a stick, so naming treats it as taken.

#include <clocale>
#include <string>
#include <string_view>
#include <unordered_map>

namespace djfetch {

// `name` (UTF-8) with every character in upper case, as the sticks' case tables map it;
// invalid UTF-8 stays as it is.
class CaseFolder {
public:
    CaseFolder();
    ~CaseFolder();
    CaseFolder(const CaseFolder&) = delete;
    CaseFolder& operator=(const CaseFolder&) = delete;

    std::string Fold(std::string_view name) const;

private:
    locale_t locale_;  // C.UTF-8 for its case tables; none: only ASCII is folded
};

class FolderNames {
public:
    // True when a file of `folder` (ending in '/') other than `own` (a name in it, or empty) has
    // `name` in some case. A folder is read the first time it is asked about.
    bool Taken(const std::string& folder, std::string_view name, std::string_view own);

    // A file of `folder` went from `from` to `to`.
    void Renamed(const std::string& folder, std::string_view from, std::string_view to);

private:
    using Counts = std::unordered_map<std::string, int>;  // folded name -> files that have it
    Counts& Read(const std::string& folder);

    CaseFolder caseFolder_;
    std::unordered_map<std::string, Counts> folders_;
};

}  // namespace djfetch
