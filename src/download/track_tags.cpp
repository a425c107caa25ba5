#include "download/track_tags.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/tstring.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "download/edited_file.h"
#include "download/tag_copies.h"

namespace djfetch {

namespace {

constexpr std::string_view kSeparator = " - ";

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

// Closes a descriptor on every path out.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return close(fd) == 0;
    }

private:
    int fd_;
};

// Removes the copy unless it was renamed over the file.
class CopyGuard {
public:
    explicit CopyGuard(std::string path) : path_(std::move(path)) {}
    ~CopyGuard() {
        if (!path_.empty()) {
            unlink(path_.c_str());
        }
    }
    CopyGuard(const CopyGuard&) = delete;
    CopyGuard& operator=(const CopyGuard&) = delete;
    void Keep() { path_.clear(); }

private:
    std::string path_;
};

TagResult Failure(int error) {
    return TagResult{TagOutcome::kFailed, error};
}

// Sets the fields of `tags` that are not empty on `file`; false when it has no tag to set.
bool SetTags(TagLib::FileRef& file, const TrackTags& tags) {
    if (file.isNull() || file.tag() == nullptr) {
        return false;
    }
    TagLib::Tag& tag = *file.tag();
    const auto set = [](const std::string& value, auto&& setter) {
        if (!value.empty()) {
            setter(TagLib::String(value, TagLib::String::UTF8));
        }
    };
    set(tags.title, [&tag](const TagLib::String& value) { tag.setTitle(value); });
    set(tags.artist, [&tag](const TagLib::String& value) { tag.setArtist(value); });
    set(tags.genre, [&tag](const TagLib::String& value) { tag.setGenre(value); });
    return true;
}

// The hidden copy beside `path`, created for writing with `mode`; its path in `copyPath`.
int CreateCopy(const std::string& path, mode_t mode, std::string& copyPath) {
    for (int attempt = 1; attempt <= 100; ++attempt) {
        copyPath = TagCopyPath(path, attempt);
        const int fd = open(copyPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

TrackTags TagsFromName(std::string_view name, std::string_view genre) {
    TrackTags tags;
    const size_t separator = name.find(kSeparator);
    if (separator == std::string_view::npos) {
        tags.title = Trimmed(name);
    } else {
        tags.artist = Trimmed(name.substr(0, separator));
        tags.title = Trimmed(name.substr(separator + kSeparator.size()));
    }
    tags.genre = Trimmed(genre);
    return tags;
}

TagResult WriteTrackTags(const std::string& path, const TrackTags& tags) {
    FileDescriptor source(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (source.Get() < 0 || fstat(source.Get(), &status) != 0) {
        return Failure(errno);
    }
    // TagLib edits the file as it lies, its edits kept aside; nothing is written until it is done.
    EditedFile edited(source.Get(), status.st_size, path);
    {
        TagLib::FileRef file(&edited, /*readAudioProperties=*/false);
        if (!SetTags(file, tags)) {
            return TagResult{TagOutcome::kNotTaggable, 0};
        }
        if (!file.save()) {
            return TagResult{TagOutcome::kFailed, 0};  // TagLib says no more than that
        }
    }
    std::string copyPath;
    FileDescriptor copy(CreateCopy(path, status.st_mode & 07777, copyPath));
    if (copy.Get() < 0) {
        return Failure(errno);
    }
    CopyGuard guard(copyPath);
    // On disk before it takes the file's place: a crash leaves the old file or the new one.
    if (!edited.WriteTo(copy.Get()) || fdatasync(copy.Get()) != 0 || !copy.Close()) {
        return Failure(errno);
    }
    if (std::rename(copyPath.c_str(), path.c_str()) != 0) {
        return Failure(errno);
    }
    guard.Keep();
    return TagResult{TagOutcome::kWritten, 0};
}

}  // namespace djfetch
