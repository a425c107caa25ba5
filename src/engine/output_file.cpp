/*
 * Holds one descriptor and its path for the file a job writes. Create or Reopen opens it, Reserve
 * and Truncate set its length, and WriteAt fills it at any offset. Commit, Keep or Discard then
 * close it. Each of these resets the descriptor to -1 and clears the path, so a later Discard,
 * including the destructor's, does nothing.
 */
#include "engine/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace djfetch {
namespace {

// No room, quota used up and file too large all mean the bytes cannot fit, so they become
// kDiskFull.
JobError ErrorOf(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG ? JobError::kDiskFull
                                                                : JobError::kFileError;
}

}  // namespace

OutputFile::~OutputFile() {
    Discard();
}

JobError OutputFile::Create(const std::filesystem::path& path, int64_t size) {
    Discard();
    // O_EXCL: the caller removed any stale file, so whatever appears here meanwhile is not
    // ours to overwrite (nor a link to follow).
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return ErrorOf(errno);
    }
    fd_ = fd;
    path_ = path;
    // If the reservation fails, the file just created is closed and unlinked, so no short file is
    // left behind.
    const JobError error = Reserve(size);
    if (error != JobError::kNone) {
        Discard();
    }
    return error;
}

JobError OutputFile::Reserve(int64_t size) {
    if (fd_ < 0) {
        return JobError::kFileError;
    }
    if (size <= 0) {
        return JobError::kNone;
    }
    // Reserving the blocks reports a full disk now rather than in the middle of the job.
    int result = ::fallocate(fd_, 0, 0, size);
    // Where fallocate is not supported, ftruncate sets the length without reserving blocks, so a
    // full disk may show only later, in WriteAt.
    if (result != 0 && (errno == EOPNOTSUPP || errno == ENOSYS)) {
        result = ::ftruncate(fd_, size);
    }
    return result == 0 ? JobError::kNone : ErrorOf(errno);
}

JobError OutputFile::Truncate() {
    if (fd_ < 0) {
        return JobError::kFileError;
    }
    return ::ftruncate(fd_, 0) == 0 ? JobError::kNone : ErrorOf(errno);
}

bool OutputFile::StillNamed() const {
    struct stat status {};
    return fd_ >= 0 && ::fstat(fd_, &status) == 0 && status.st_nlink > 0;
}

JobError OutputFile::WriteAt(const char* data, size_t size, int64_t offset) {
    // pwrite may write less than asked. For example, 100 of 300 bytes at offset 0 leaves 200 to
    // write at offset 100. EINTR repeats the same call.
    while (size > 0) {
        ssize_t written = ::pwrite(fd_, data, size, offset);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return ErrorOf(errno);
        }
        // A write of zero bytes makes no progress, so it ends the loop as a full disk.
        if (written == 0) {
            return JobError::kDiskFull;
        }
        data += written;
        size -= static_cast<size_t>(written);
        offset += written;
    }
    return JobError::kNone;
}

JobError OutputFile::Commit(const std::filesystem::path& finalPath) {
    if (fd_ < 0) {
        return JobError::kFileError;
    }
    if (!StillNamed()) {
        Discard();
        return JobError::kFileError;
    }
    int closed = ::close(fd_);
    // The descriptor is cleared before the result is checked, so the error path removes the file
    // by its path alone.
    fd_ = -1;
    if (closed != 0) {
        JobError error = ErrorOf(errno);
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
        return error;
    }
    if (finalPath != path_) {
        std::error_code error;
        std::filesystem::rename(path_, finalPath, error);
        if (error) {
            // Removal reuses the error code only to ignore its own result. The rename failure is
            // what gets reported.
            std::filesystem::remove(path_, error);
            return JobError::kFileError;
        }
    }
    path_.clear();
    return JobError::kNone;
}

JobError OutputFile::Reopen(const std::filesystem::path& path, int64_t size) {
    Discard();
    int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return ErrorOf(errno);
    }
    struct stat status {};
    // O_NOFOLLOW refuses a link at the path. A part file that is not a plain file, or whose length
    // is not exactly `size`, is rejected.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != size) {
        ::close(fd);
        return JobError::kFileError;
    }
    fd_ = fd;
    path_ = path;
    return JobError::kNone;
}

void OutputFile::Keep() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        // The path is forgotten without unlinking, so the destructor leaves the file for a later
        // Reopen.
        path_.clear();
    }
}

void OutputFile::Discard() {
    if (fd_ < 0) {
        return;
    }
    ::close(fd_);
    fd_ = -1;
    ::unlink(path_.c_str());
    path_.clear();
}

}  // namespace djfetch
