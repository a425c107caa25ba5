/*
 * Turns a save path into the folder, the final file and a hidden ".part" file beside it, then
 * checks on disk that the folder can be made and written and that the name may be used.
 * ParseSaveTarget only works on text; CheckTarget is the part that touches the file system.
 */
#include "engine/save_target.h"

#include <unistd.h>

#include <string>
#include <system_error>

#include "text/charset.h"

namespace djfetch {

std::optional<SaveTarget> ParseSaveTarget(const Text& savePath) {
    // Converted first (paths are GB18030, see charset.h): a trail byte may equal '\\', so
    // separators are only looked for in the UTF-8 form.
    const std::string path = Gb18030ToUtf8(TextFromBytes(savePath));
    const size_t slash = path.rfind('/');
    // For "dir/x.bin" the folder keeps its slash ("dir/") and the name is "x.bin"; with no slash
    // the folder is "." and the whole path is the name.
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string("\\/\0", 3)) != std::string::npos) {
        return std::nullopt;
    }
    SaveTarget target;
    target.folder = std::filesystem::path(folder);
    target.file = target.folder / name;
    // For name "x.bin" this is ".x.bin.part" in the same folder.
    target.partFile = target.folder / ("." + name + ".part");
    return target;
}

JobError CheckTarget(const SaveTarget& target, bool replaceExisting) {
    std::error_code error;
    std::filesystem::create_directories(target.folder, error);
    if (error || !std::filesystem::is_directory(target.folder, error) ||
        ::access(target.folder.c_str(), W_OK | X_OK) != 0) {
        return JobError::kFileError;
    }
    // symlink_status does not follow a link, so even a dangling symlink counts as something
    // standing at the name.
    const auto status = std::filesystem::symlink_status(target.file, error);
    if (!std::filesystem::exists(status)) {
        return JobError::kNone;
    }
    if (!replaceExisting) {
        return JobError::kTargetExists;
    }
    // Only a directory blocks replacing; a file or link there is allowed.
    return std::filesystem::is_directory(status) ? JobError::kFileError : JobError::kNone;
}

}  // namespace djfetch
