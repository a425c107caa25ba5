#pragma once
// The file a job writes: created fresh, preallocated once its size is known, written with
// positioned writes from any offset, renamed into place when complete and removed otherwise.

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "engine/job_status.h"

namespace djfetch {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // an uncommitted file is removed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates `path`, which must not exist, at its full length when `size` >= 0.
    JobError Create(const std::filesystem::path& path, int64_t size);
    bool IsOpen() const { return fd_ >= 0; }

    // Gives the open file its full length of `size` bytes, reserving the blocks.
    JobError Reserve(int64_t size);

    // Empties the open file, to be written afresh.
    JobError Truncate();

    // False once the file lost its last name (it, or its folder, was deleted): bytes written
    // now would vanish with the last descriptor.
    bool StillNamed() const;

    // Writes all of `data` at `offset`.
    JobError WriteAt(const char* data, size_t size, int64_t offset);

    // Closes the file and keeps it, renamed to `finalPath` when that differs.
    JobError Commit(const std::filesystem::path& finalPath);

    // Closes and removes the file.
    void Discard();

    // Opens `path`, a part file an earlier attempt kept, to write on; it must be a plain file
    // of `size` bytes.
    JobError Reopen(const std::filesystem::path& path, int64_t size);

    // Closes the file and leaves it where it is, for a later attempt to go on with.
    void Keep();

private:
    int fd_ = -1;
    std::filesystem::path path_;
};

}  // namespace djfetch
