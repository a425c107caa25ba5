// How tags reach a finished file: TagLib's edits kept beside the file and written out once
// (checked against TagLib's own in-memory file), and the hidden copies a program that no longer
// runs left behind, removed at the next start while another program's stay.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <taglib/tbytevectorstream.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/handler_fixture.h"
#include "download/edited_file.h"
#include "download/tag_copies.h"

namespace djfetch {
namespace {

namespace fs = std::filesystem;

TagLib::ByteVector Bytes(const std::string& text) {
    return TagLib::ByteVector(text.data(), static_cast<unsigned int>(text.size()));
}

std::string Text(const TagLib::ByteVector& bytes) {
    return std::string(bytes.data(), bytes.size());
}

// One edit as TagLib makes them while saving tags, applied to both streams.
struct Edit {
    const char* what;
    void (*apply)(TagLib::IOStream& stream);
};

const Edit kEdits[] = {
    {"a box grows in the middle", [](TagLib::IOStream& s) { s.insert(Bytes("<udta>"), 10, 0); }},
    {"a size is overwritten",
     [](TagLib::IOStream& s) {
         s.seek(4);
         s.writeBlock(Bytes("SIZE"));
     }},
    {"a box is replaced by a longer one",
     [](TagLib::IOStream& s) { s.insert(Bytes("[longer box]"), 20, 5); }},
    {"a box is replaced by a shorter one",
     [](TagLib::IOStream& s) { s.insert(Bytes("-"), 30, 8); }},
    {"free space goes", [](TagLib::IOStream& s) { s.removeBlock(50, 7); }},
    {"offsets are rewritten across two pieces",
     [](TagLib::IOStream& s) {
         s.seek(8);
         s.writeBlock(Bytes("0123456789abcdef"));
     }},
    {"written from the end",
     [](TagLib::IOStream& s) {
         s.seek(-3, TagLib::IOStream::End);
         s.writeBlock(Bytes("END+tail"));
     }},
    {"cut short", [](TagLib::IOStream& s) { s.truncate(s.length() - 2); }},
    {"grown by truncate", [](TagLib::IOStream& s) { s.truncate(s.length() + 3); }},
    {"written past the end",
     [](TagLib::IOStream& s) {
         s.seek(s.length() + 2);
         s.writeBlock(Bytes("far"));
     }},
};

// Every read TagLib could make, from every offset, agrees with TagLib's own file in memory;
// and the file written out is the same bytes.
TEST(EditedFileTest, ReadsAndWritesAsTagLibsOwnFileInMemory) {
    TemporaryDirectory folder;
    std::string original;
    for (int i = 0; i < 120; ++i) {
        original += static_cast<char>('A' + i % 26);
    }
    const fs::path path = folder.Path() / "116000.mp4";
    std::ofstream(path, std::ios::binary) << original;
    const int source = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(source, 0);
    EditedFile edited(source, static_cast<off_t>(original.size()), path.string());
    TagLib::ByteVectorStream reference(Bytes(original));
    EXPECT_STREQ(edited.name(), path.c_str());

    for (const Edit& edit : kEdits) {
        SCOPED_TRACE(edit.what);
        edit.apply(edited);
        edit.apply(reference);
        ASSERT_EQ(edited.length(), reference.length());
        const std::string expected = Text(*reference.data());
        for (long at = 0; at <= edited.length(); at += 7) {
            edited.seek(at);
            EXPECT_EQ(Text(edited.readBlock(13)), expected.substr(static_cast<size_t>(at), 13))
                << "at " << at;
            EXPECT_EQ(edited.tell(), std::min<long>(at + 13, edited.length()));
        }
    }

    const fs::path out = folder.Path() / "out.mp4";
    const int target = open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(target, 0);
    EXPECT_TRUE(edited.WriteTo(target));
    close(target);
    EXPECT_EQ(ReadWholeFile(out), Text(*reference.data()));
    EXPECT_EQ(ReadWholeFile(path), original);  // the file itself is never written
    close(source);
}

// The id of a process that has ended (and whose id no other process has had since).
pid_t EndedProcess() {
    const pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

TEST(TagCopiesTest, OnlyCopiesOfProgramsNoLongerRunningAreRemoved) {
    TemporaryDirectory folder;
    const std::string ended = std::to_string(EndedProcess());
    const std::string self = std::to_string(getpid());
    const std::string parent = std::to_string(getppid());
    const struct {
        std::string name;
        bool removed;
        bool folder = false;
        bool writtenLongAgo = false;
    } entries[] = {
        {".djfetch-tags-" + ended + "-1.mp4", true},
        {".djfetch-tags-" + ended + "-2", true},  // a file without an extension
        // This process runs, and wrote it: naming may be under way.
        {".djfetch-tags-" + self + "-1.mp4", false},
        // Written before this process started: a program before it had the same id.
        {".djfetch-tags-" + self + "-2.mp4", true, false, true},
        {".djfetch-tags-" + parent + "-1.mp4", false},  // another program that still runs
        {"djfetch-tags-" + ended + "-1.mp4", false},    // not hidden: not ours
        {".djfetch-tags-" + ended + "-1.mp4.part", false},
        {".djfetch-tags-" + ended + ".mp4", false},
        {".djfetch-tags-x-1.mp4", false},
        {".djfetch-tags-" + ended + "-3.mp4", false, true},  // a folder
        {"Song.mp4", false},
    };
    for (const auto& entry : entries) {
        const fs::path path = folder.Path() / entry.name;
        if (entry.folder) {
            fs::create_directory(path);
            continue;
        }
        std::ofstream(path) << "copy";
        if (entry.writtenLongAgo) {
            const timespec times[2] = {{978307200, 0}, {978307200, 0}};  // 2001
            ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        }
    }

    EXPECT_EQ(RemoveLeftoverTagCopies(folder.Path().string()), 3);

    for (const auto& entry : entries) {
        EXPECT_EQ(fs::exists(folder.Path() / entry.name), !entry.removed) << entry.name;
    }
    EXPECT_EQ(RemoveLeftoverTagCopies((folder.Path() / "absent").string()), 0);
}

}  // namespace
}  // namespace djfetch
