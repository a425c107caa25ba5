#include "download/track_tags.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/tstring.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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

// Copies all of `from` into `to`; in the kernel where it can (a reflink on file systems that
// share blocks), else through a buffer.
bool CopyContents(int from, int to, off_t size) {
    off_t done = 0;
    while (done < size) {
        const ssize_t copied =
            copy_file_range(from, nullptr, to, nullptr, static_cast<size_t>(size - done), 0);
        if (copied <= 0) {
            break;
        }
        done += copied;
    }
    if (done == size) {
        return true;
    }
    // Not across these file systems: the rest by hand, from where the kernel stopped.
    char buffer[1 << 16];
    while (true) {
        const ssize_t got = pread(from, buffer, sizeof buffer, done);
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        for (ssize_t written = 0; written < got;) {
            const ssize_t put =
                pwrite(to, buffer + written, static_cast<size_t>(got - written), done + written);
            if (put <= 0) {
                return false;
            }
            written += put;
        }
        done += got;
    }
}

// A hidden name beside `path` that keeps its extension, so TagLib knows the format by it.
std::string CopyPathFor(const std::string& path, int attempt) {
    const size_t slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    const std::string extension =
        dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    return folder + ".djfetch-tags-" + std::to_string(getpid()) + "-" + std::to_string(attempt) +
           extension;
}

TagResult Failure(int error) {
    return TagResult{TagOutcome::kFailed, error};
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
    std::string copyPath;
    int copyFd = -1;
    for (int attempt = 1; copyFd < 0 && attempt <= 100; ++attempt) {
        copyPath = CopyPathFor(path, attempt);
        copyFd =
            open(copyPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, status.st_mode & 07777);
        if (copyFd < 0 && errno != EEXIST) {
            return Failure(errno);
        }
    }
    if (copyFd < 0) {
        return Failure(EEXIST);
    }
    CopyGuard guard(copyPath);
    FileDescriptor copy(copyFd);
    if (!CopyContents(source.Get(), copy.Get(), status.st_size)) {
        return Failure(errno);
    }
    if (!copy.Close()) {
        return Failure(errno);
    }
    {
        TagLib::FileRef file(copyPath.c_str(), /*readAudioProperties=*/false);
        if (file.isNull() || file.tag() == nullptr) {
            return TagResult{TagOutcome::kNotTaggable, 0};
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
        if (!file.save()) {
            return TagResult{TagOutcome::kFailed, 0};  // TagLib says no more than that
        }
    }
    // On disk before it takes the file's place: a crash leaves the old file or the new one.
    FileDescriptor written(open(copyPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (written.Get() < 0 || fdatasync(written.Get()) != 0) {
        return Failure(errno);
    }
    if (std::rename(copyPath.c_str(), path.c_str()) != 0) {
        return Failure(errno);
    }
    guard.Keep();
    return TagResult{TagOutcome::kWritten, 0};
}

}  // namespace djfetch
