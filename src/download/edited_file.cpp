/*
 * Implements TagLib's stream as a list of pieces in file order, each a range of the unchanged
 * source file or bytes TagLib wrote; their lengths add up to size_. Every edit goes through
 * Replace or SplitAt, which only split, drop and insert pieces, so the source descriptor is only
 * ever read. readBlock walks the pieces to serve reads at position_, and WriteTo streams them to
 * another descriptor, copying source ranges in the kernel.
 */
#include "download/edited_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace djfetch {

namespace {

// Loops because pwrite may write fewer bytes than asked; each round continues at the offset
// reached.
bool WriteAll(int fd, const char* data, size_t size, off_t offset) {
    for (size_t written = 0; written < size;) {
        const ssize_t put =
            pwrite(fd, data + written, size - written, offset + static_cast<off_t>(written));
        if (put < 0) {
            return false;
        }
        // A write that makes no progress would loop forever, so it ends as a full disk.
        if (put == 0) {
            errno = ENOSPC;
            return false;
        }
        written += static_cast<size_t>(put);
    }
    return true;
}

// `length` bytes of `from` at `fromOffset` to `to` at `toOffset`: in the kernel where it can,
// through a buffer across file systems that do not allow it.
bool CopyRange(int from, off_t fromOffset, int to, off_t toOffset, size_t length) {
    while (length > 0) {
        const ssize_t copied = copy_file_range(from, &fromOffset, to, &toOffset, length, 0);
        // Any failure or zero result drops to the buffered copy, which carries on from the offsets
        // and length already reached.
        if (copied <= 0) {
            break;
        }
        length -= static_cast<size_t>(copied);
    }
    static constexpr size_t kBuffer = 1 << 20;
    // The buffer is sized to what is left, so it is empty when the kernel copied everything.
    std::vector<char> buffer(std::min(length, kBuffer));
    while (length > 0) {
        const ssize_t got = pread(from, buffer.data(), std::min(length, kBuffer), fromOffset);
        if (got <= 0) {
            if (got == 0) {
                errno = EIO;  // the file shrank under us
            }
            return false;
        }
        if (!WriteAll(to, buffer.data(), static_cast<size_t>(got), toOffset)) {
            return false;
        }
        fromOffset += got;
        toOffset += got;
        length -= static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

// An empty file starts with no pieces at all, so no piece ever has length zero from here.
EditedFile::EditedFile(int fd, off_t size, std::string name)
    : fd_(fd), name_(std::move(name)), size_(static_cast<size_t>(size)) {
    if (size_ > 0) {
        pieces_.push_back(Piece{true, 0, TagLib::ByteVector(), size_});
    }
}

// Example: one source piece of 100 bytes, SplitAt(40) cuts it into 40 bytes at offset 0 and 60 at
// source offset 40, and returns 1, the index of the second.
size_t EditedFile::SplitAt(size_t at) {
    size_t start = 0;
    for (size_t i = 0; i < pieces_.size(); ++i) {
        // A piece boundary already at `at` needs no split.
        if (start == at) {
            return i;
        }
        Piece& piece = pieces_[i];
        if (at < start + piece.length) {
            const size_t head = at - start;
            Piece tail = piece;
            tail.length = piece.length - head;
            if (piece.fromSource) {
                tail.sourceOffset += static_cast<off_t>(head);
            } else {
                tail.bytes = piece.bytes.mid(static_cast<unsigned int>(head));
                piece.bytes = piece.bytes.mid(0, static_cast<unsigned int>(head));
            }
            piece.length = head;
            pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
            return i + 1;
        }
        start += piece.length;
    }
    // At or past the end nothing is split and the index after the last piece is returned.
    return pieces_.size();
}

void EditedFile::Replace(size_t start, size_t length, const TagLib::ByteVector& data) {
    // Past-end writes first append a zero-filled piece so the pieces stay contiguous.
    if (start > size_) {
        // Written past the end: the gap reads as zeros, as in a file.
        pieces_.push_back(Piece{false, 0,
                                TagLib::ByteVector(static_cast<unsigned int>(start - size_), '\0'),
                                start - size_});
        size_ = start;
    }
    // The replaced stretch is clipped at the end, so a write running past it grows the file.
    length = std::min(length, size_ - start);
    // The start is split first; splitting at the later point inserts only after it, so `first`
    // stays valid. Example: size 100, Replace(40, 10, four bytes) leaves pieces 0..40, the four
    // bytes, 50..100, and size 94.
    const size_t first = SplitAt(start);
    const size_t last = SplitAt(start + length);
    pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(first),
                  pieces_.begin() + static_cast<std::ptrdiff_t>(last));
    // An empty `data` makes this a pure removal.
    if (!data.isEmpty()) {
        pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(first),
                       Piece{false, 0, data, data.size()});
    }
    size_ = size_ - length + data.size();
}

TagLib::ByteVector EditedFile::readBlock(unsigned long length) {
    // Reads are clipped at the end; a position at or past it gives an empty block.
    const size_t wanted = std::min<size_t>(length, size_ - std::min(position_, size_));
    TagLib::ByteVector block(static_cast<unsigned int>(wanted), '\0');
    size_t done = 0;
    size_t start = 0;
    for (const Piece& piece : pieces_) {
        if (done == wanted) {
            break;
        }
        const size_t at = position_ + done;
        // Pieces wholly before the read position are skipped, adding their length to the running
        // start.
        if (at >= start + piece.length) {
            start += piece.length;
            continue;
        }
        const size_t inPiece = at - start;
        const size_t take = std::min(piece.length - inPiece, wanted - done);
        if (piece.fromSource) {
            const ssize_t got = pread(fd_, block.data() + done, take,
                                      piece.sourceOffset + static_cast<off_t>(inPiece));
            // A short read from disk returns what was read so far and moves the position only by
            // that much.
            if (got != static_cast<ssize_t>(take)) {
                block.resize(static_cast<unsigned int>(done + std::max<ssize_t>(got, 0)));
                position_ += block.size();
                return block;
            }
        } else {
            std::copy_n(piece.bytes.data() + inPiece, take, block.data() + done);
        }
        done += take;
        start += piece.length;
    }
    position_ += done;
    return block;
}

void EditedFile::writeBlock(const TagLib::ByteVector& data) {
    // Overwrites in place, growing the file when the data runs past its end.
    Replace(position_, data.size(), data);
    position_ += data.size();
}

void EditedFile::insert(const TagLib::ByteVector& data, unsigned long start,
                        unsigned long replace) {
    Replace(start, replace, data);
    // The position ends just after the inserted data.
    position_ = start + data.size();
}

void EditedFile::removeBlock(unsigned long start, unsigned long length) {
    Replace(start, length, TagLib::ByteVector());
}

void EditedFile::seek(long offset, Position p) {
    const long base = p == Beginning ? 0
                      : p == Current ? static_cast<long>(position_)
                                     : static_cast<long>(size_);
    // A result below zero clamps to the start; positions past the end stay allowed.
    position_ = static_cast<size_t>(std::max(0L, base + offset));
}

void EditedFile::truncate(long length) {
    const size_t wanted = static_cast<size_t>(std::max(0L, length));
    // Growing pads with zeros through Replace's past-end case; the same size adds nothing.
    if (wanted >= size_) {
        Replace(wanted, 0, TagLib::ByteVector());
        return;
    }
    const size_t cut = SplitAt(wanted);  // first: splitting may move the pieces
    pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(cut), pieces_.end());
    size_ = wanted;
}

// Writes at offsets counted from zero with positioned writes, so the output descriptor's own file
// position plays no part.
bool EditedFile::WriteTo(int out) const {
    off_t at = 0;
    for (const Piece& piece : pieces_) {
        const bool written = piece.fromSource
                                 ? CopyRange(fd_, piece.sourceOffset, out, at, piece.length)
                                 : WriteAll(out, piece.bytes.data(), piece.length, at);
        if (!written) {
            return false;
        }
        at += static_cast<off_t>(piece.length);
    }
    return true;
}

}  // namespace djfetch
