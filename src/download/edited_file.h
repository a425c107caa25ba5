#pragma once
// A finished file as TagLib sees it while writing tags: the bytes on disk, never changed, and
// TagLib's edits kept beside them as pieces. Written out once, the unchanged stretches (the
// media, nearly all of a track) are copied by the kernel; TagLib never moves them through a
// buffer to make room for the tags.

#include <sys/types.h>
#include <taglib/tbytevector.h>
#include <taglib/tiostream.h>

#include <string>
#include <vector>

namespace djfetch {

class EditedFile : public TagLib::IOStream {
public:
    // `fd` open for reading, `size` bytes long, must outlive this; `name` is the file's path,
    // by whose extension TagLib knows the format.
    EditedFile(int fd, off_t size, std::string name);

    // Writes the file with the edits to `out`, from its start; false, errno set, on failure.
    bool WriteTo(int out) const;

    TagLib::FileName name() const override { return name_.c_str(); }
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector& data) override;
    void insert(const TagLib::ByteVector& data, unsigned long start = 0,
                unsigned long replace = 0) override;
    void removeBlock(unsigned long start = 0, unsigned long length = 0) override;
    bool readOnly() const override { return false; }
    bool isOpen() const override { return fd_ >= 0; }
    void seek(long offset, Position p = Beginning) override;
    long tell() const override { return static_cast<long>(position_); }
    long length() override { return static_cast<long>(size_); }
    void truncate(long length) override;

private:
    // A stretch of the file: from the disk at `sourceOffset`, or bytes TagLib wrote.
    struct Piece {
        bool fromSource = false;
        off_t sourceOffset = 0;
        TagLib::ByteVector bytes;
        size_t length = 0;
    };

    // The index of the piece that starts at `at` (pieces.size() at the end), splitting one.
    size_t SplitAt(size_t at);
    // `length` bytes from `start` become `data`.
    void Replace(size_t start, size_t length, const TagLib::ByteVector& data);

    int fd_;
    std::string name_;
    std::vector<Piece> pieces_;
    size_t size_ = 0;
    size_t position_ = 0;
};

}  // namespace djfetch
