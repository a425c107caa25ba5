// Naming a finished file after its track: the name rules for FAT32, exFAT and ext4, the rename
// that takes " (2)" rather than replace a file, and the tags TagLib writes without touching the
// media data.

#include <gtest/gtest.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/handler_fixture.h"
#include "download/file_naming.h"
#include "download/track_file_name.h"
#include "download/track_tags.h"
#include "media_samples.h"
#include "text/utf8.h"

namespace djfetch {
namespace {

namespace fs = std::filesystem;

// Appends piece count times, so a count of zero or less gives an empty string; Repeat(cjk, 100) is
// 300 bytes, past the 255-byte name limit.
std::string Repeat(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

// Whole characters: no lead byte without its continuation bytes.
bool IsWholeUtf8(const std::string& text) {
    // Takes the sequence length from the lead byte alone: below 0x80 one byte, below 0xE0 two,
    // below 0xF0 three, otherwise four, so a three-byte CJK character leads with a byte in
    // 0xE0–0xEF.
    size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // A sequence that runs past the end is what a cut inside a character would leave, so it
        // fails here.
        if (at + length > text.size()) {
            return false;
        }
        for (size_t i = 1; i < length; ++i) {
            // Every byte after the lead must have the form 10xxxxxx.
            if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
                return false;
            }
        }
        at += length;
    }
    return true;
}

// attempt 1 gives the bare stem, 2 adds " (2)", 3 adds " (3)", and so on.
struct NameCase {
    const char* what;
    std::string name;
    int attempt;
    std::string expected;  // the file name for extension ".mp4"; empty: the old name stays
};

TEST(TrackFileNameTest, NameRules) {
    const std::string cjk = Utf8(u8"沸");           // 3 bytes, 1 UTF-16 unit
    const std::string note = Utf8(u8"\U0001F3B5");  // 4 bytes, 2 UTF-16 units
    // The long cases work to a 255-byte budget, with ".mp4" taking 4 bytes and leaving 251 for the
    // stem: 83 CJK characters are 249 bytes, 84 would be 252; 62 four-byte characters are 248, 63
    // would be 252; " (2)" leaves 247 ASCII bytes; " (12)" leaves 246, exactly 82 CJK characters,
    // so the name is 255 bytes. 250 a's plus " b" cut at 251 ends in a blank, and that blank is
    // dropped.
    const NameCase cases[] = {
        {"a plain track name stays", Utf8(u8"DJ默涵 - 沸腾的霓虹（Electro House）"), 1,
         Utf8(u8"DJ默涵 - 沸腾的霓虹（Electro House）.mp4")},
        {"unsafe characters take their full-width forms", "a\\b/c:d*e?f\"g<h>i|j", 1,
         Utf8(u8"a＼b／c：d＊e？f＂g＜h＞i｜j.mp4")},
        {"control characters become blanks",
         "tab\there\nnew\x7f"
         "end",
         1, "tab here new end.mp4"},
        {"C1 control characters too", "a" + Utf8(u8"\u0085") + "b", 1, "a b.mp4"},
        {"trailing dots and blanks go", "name. . ", 1, "name.mp4"},
        {"leading dots and blanks go: never a hidden file", " ..hidden", 1, "hidden.mp4"},
        {"a name of dots and blanks is empty", " . .. ", 1, ""},
        {"an empty name is empty", "", 1, ""},
        {"a name of a blanked control is empty", "\t\n", 1, ""},
        {"a device name of Windows gets a _", "con", 1, "con_.mp4"},
        {"COM1 too", "COM1", 1, "COM1_.mp4"},
        {"but not a longer word", "CONSOLE", 1, "CONSOLE.mp4"},
        {"invalid UTF-8 becomes U+FFFD", "bad\xff", 1, "bad" + Utf8(u8"\uFFFD") + ".mp4"},
        {"a collision takes (2)", "Song", 2, "Song (2).mp4"},
        {"and then (3)", "Song", 3, "Song (3).mp4"},
        {"a long Chinese name is cut at 255 bytes, whole characters", Repeat(cjk, 100), 1,
         Repeat(cjk, 83) + ".mp4"},
        {"after one ASCII byte, still whole characters", "a" + Repeat(cjk, 100), 1,
         "a" + Repeat(cjk, 83) + ".mp4"},
        {"characters outside the BMP are never split", Repeat(note, 100), 1,
         Repeat(note, 62) + ".mp4"},
        {"a long ASCII name fits 255", std::string(300, 'a'), 1, std::string(251, 'a') + ".mp4"},
        {"the suffix is kept inside the limit", std::string(300, 'a'), 2,
         std::string(247, 'a') + " (2).mp4"},
        {"a cut that ends in a blank drops it", std::string(250, 'a') + " b", 1,
         std::string(250, 'a') + ".mp4"},
        {"a collision's suffix in a long Chinese name: exactly 255 bytes", Repeat(cjk, 100), 12,
         Repeat(cjk, 82) + " (12).mp4"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Every result, including an empty one, is checked against the byte limit and for whole
        // characters, beyond the exact expected name.
        const std::string name = NumberedFileName(SafeFileStem(c.name), ".mp4", c.attempt);
        EXPECT_EQ(name, c.expected);
        EXPECT_LE(name.size(), kMaxFileNameBytes);
        EXPECT_TRUE(IsWholeUtf8(name));
    }
}

// The extension runs from the last dot, so "a.b.m4a" gives ".m4a"; a name whose only dot leads it,
// like ".mp4", has none.
TEST(TrackFileNameTest, TheFilesOwnExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"116003.mp4", ".mp4"},
        {"a.b.m4a", ".m4a"},
        {"noextension", ""},
        {".mp4", ""},
    };
    for (const auto& [file, extension] : cases) {
        EXPECT_EQ(FileExtensionOf(file), extension) << file;
    }
}

// The separator is " - " with blanks: a bare hyphen leaves the whole name as the title, and only
// the first separator splits, so " - Remix" stays in the title; the genre passes through as given.
TEST(TrackTagsTest, ArtistAndTitleSplitAtTheFirstSeparator) {
    const struct {
        std::string name;
        std::string artist;
        std::string title;
    } cases[] = {
        {Utf8(u8"DJ默涵 - 沸腾的霓虹 - Remix"), Utf8(u8"DJ默涵"), Utf8(u8"沸腾的霓虹 - Remix")},
        {Utf8(u8"新DJ阿超-夜色"), "", Utf8(u8"新DJ阿超-夜色")},
        {" Only Title ", "", "Only Title"},
    };
    for (const auto& c : cases) {
        const TrackTags tags = TagsFromName(c.name, Utf8(u8"交谊舞曲"));
        EXPECT_EQ(tags.artist, c.artist) << c.name;
        EXPECT_EQ(tags.title, c.title) << c.name;
        EXPECT_EQ(tags.genre, Utf8(u8"交谊舞曲"));
    }
}

// The payload of the top-level mdat box: the audio frames.
std::string MediaData(const std::string& file) {
    // Walks the top-level boxes: each starts with a 4-byte big-endian size and a 4-byte type. A
    // size field of 16 means an 8-byte header and 8 bytes of payload, and the next box starts 16
    // bytes on.
    size_t at = 0;
    while (at + 8 <= file.size()) {
        const auto byte = [&](size_t i) {
            // Each byte is widened to 64 bits before shifting, so byte(at) << 24 and the
            // eight-byte size loop cannot overflow an int.
            return static_cast<uint64_t>(static_cast<uint8_t>(file[i]));
        };
        uint64_t size = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        size_t header = 8;
        // A size of 1 means the real size follows as 8 more bytes, making the header 16.
        if (size == 1) {
            size = 0;
            for (size_t i = 0; i < 8; ++i) {
                size = size << 8 | byte(at + 8 + i);
            }
            header = 16;
        } else if (size == 0) {
            // A size of 0 means the box runs to the end of the file.
            size = file.size() - at;
        }
        // Rejecting a size below its header also keeps size at least 8, so at always moves forward
        // and the walk ends.
        if (size < header || at + size > file.size()) {
            return std::string();
        }
        if (file.compare(at + 4, 4, "mdat") == 0) {
            return file.substr(at + header, size - header);
        }
        at += size;
    }
    return std::string();
}

// Each test gets its own temporary folder. names is one batch shared by the test's NameFile calls,
// so a name given to an earlier row counts as taken for later ones.
class FileNamingTest : public ::testing::Test {
protected:
    fs::path Write(const std::string& name, const std::string& bytes) {
        const fs::path path = folder.Path() / fs::u8path(name);
        // The temporary stream closes at the end of the statement, so the bytes are on disk when
        // Write returns.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.Path())) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    TemporaryDirectory folder;
    FolderNames names;  // one batch
};

// Song and Song (2) are both taken, so the download goes to attempt 3, and the two older files
// keep their contents.
TEST_F(FileNamingTest, AnotherFileOfTheNameIsNeverReplaced) {
    const fs::path download = Write("116003.mp4", "the download");
    Write("Song.mp4", "first");
    Write("Song (2).mp4", "second");

    // The three fields are the downloaded file, the track name and the genre, here empty.
    const NamingOutcome outcome = NameFile({download.string(), "Song", ""}, names);

    EXPECT_EQ(outcome.rename, RenameOutcome::kRenamed);
    EXPECT_EQ(outcome.file, (folder.Path() / "Song (3).mp4").string());
    EXPECT_EQ(Names(), (std::set<std::string>{"Song.mp4", "Song (2).mp4", "Song (3).mp4"}));
    EXPECT_EQ(ReadWholeFile(folder.Path() / "Song.mp4"), "first");
    EXPECT_EQ(ReadWholeFile(folder.Path() / "Song (2).mp4"), "second");
    EXPECT_EQ(ReadWholeFile(folder.Path() / "Song (3).mp4"), "the download");
}

// FAT32 and exFAT sticks hold one file for names that differ only in case: such a name is taken,
// whether a file in the folder or a row named before in the same batch has it.
TEST_F(FileNamingTest, ANameDifferingOnlyInCaseIsTaken) {
    const struct {
        const char* what;
        std::vector<std::string> present;  // files in the folder before the batch
        std::vector<std::pair<std::string, std::string>> batch;  // file, track name
        std::set<std::string> after;
    } cases[] = {
        {"a file in the folder",
         {"DJ Case - abc.mp4"},
         {{"116001.mp4", "DJ CASE - ABC"}},
         {"DJ Case - abc.mp4", "DJ CASE - ABC (2).mp4"}},
        {"a row named before in the batch",
         {},
         {{"116001.mp4", "DJ Case - abc"}, {"116002.mp4", "DJ CASE - ABC"}},
         {"DJ Case - abc.mp4", "DJ CASE - ABC (2).mp4"}},
        {"letters beyond ASCII",
         {Utf8(u8"DJ Ärger.mp4")},
         {{"116001.mp4", Utf8(u8"dj ärger")}},
         {Utf8(u8"DJ Ärger.mp4"), Utf8(u8"dj ärger (2).mp4")}},
        {"the extension's case too",
         {"Song.mp4"},
         {{"116001.MP4", "song"}},
         {"Song.mp4", "song (2).MP4"}},
        {"the file itself is no other file", {}, {{"song.mp4", "Song"}}, {"Song.mp4"}},
        {"Chinese has no case",
         {Utf8(u8"夏日派对.mp4")},
         {{"116001.mp4", Utf8(u8"夏日派对")}},
         {Utf8(u8"夏日派对.mp4"), Utf8(u8"夏日派对 (2).mp4")}},
    };
    // The cases are: "the extension's case too", where the file keeps its own ".MP4" and still
    // collides with "Song.mp4"; and "the file itself", where song.mp4 may become Song.mp4 because
    // it does not collide with itself.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : c.present) {
            Write(name, "there before");
        }
        // A fresh batch per case, so names from one case never count as taken in the next.
        FolderNames batch;
        for (const auto& [file, name] : c.batch) {
            const NamingOutcome outcome =
                NameFile({Write(file, "plain").string(), name, ""}, batch);
            // Either a rename or an already-named outcome is accepted; only a failure fails the
            // case.
            EXPECT_NE(outcome.rename, RenameOutcome::kFailed);
        }
        EXPECT_EQ(Names(), c.after);
        for (const std::string& name : c.present) {
            EXPECT_EQ(ReadWholeFile(folder.Path() / fs::u8path(name)), "there before");
        }
        // Emptying the folder lets the next case start from nothing.
        for (const auto& entry : fs::directory_iterator(folder.Path())) {
            fs::remove(entry.path());
        }
    }
}

// A file already bearing its track name is reported as already named. A name that the safe-stem
// rules reduce to nothing is reported as kept empty. In both, the path and the bytes stay as they
// were.
TEST_F(FileNamingTest, WhatStaysUnderItsOldName) {
    const struct {
        const char* what;
        std::string file;
        std::string name;
        RenameOutcome rename;
    } cases[] = {
        {"already so named", "Song.mp4", "Song", RenameOutcome::kAlreadyNamed},
        {"a name with nothing left for a file", "116004.mp4", " ... ", RenameOutcome::kKeptEmpty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = Write(c.file, "not audio");
        const NamingOutcome outcome = NameFile({file.string(), c.name, ""}, names);
        EXPECT_EQ(outcome.rename, c.rename);
        EXPECT_EQ(outcome.file, file.string());
        EXPECT_EQ(ReadWholeFile(file), "not audio");
        fs::remove(file);
    }
}

// No file is written first, so NameFile meets a missing source: it reports kFailed with errno
// ENOENT and leaves the folder empty.
TEST_F(FileNamingTest, AFileThatIsGoneIsReportedAndNothingAppears) {
    const NamingOutcome outcome =
        NameFile({(folder.Path() / "116005.mp4").string(), "Song", ""}, names);
    EXPECT_EQ(outcome.rename, RenameOutcome::kFailed);
    EXPECT_EQ(outcome.error, ENOENT);
    EXPECT_TRUE(Names().empty());
}

// Not audio under an audio name: TagLib refuses it, the rename stands, the bytes are as they were
// and no copy is left behind.
TEST_F(FileNamingTest, AFileThatCannotTakeTagsIsStillRenamed) {
    // The genre is not empty, so tags are attempted on a file that is not MP4.
    const fs::path file = Write("116006.mp4", "plain text, not MP4");
    const NamingOutcome outcome = NameFile({file.string(), "A - B", Utf8(u8"中文舞曲")}, names);
    EXPECT_EQ(outcome.rename, RenameOutcome::kRenamed);
    EXPECT_EQ(outcome.tags.outcome, TagOutcome::kNotTaggable);
    EXPECT_EQ(Names(), std::set<std::string>{"A - B.mp4"});
    EXPECT_EQ(ReadWholeFile(folder.Path() / "A - B.mp4"), "plain text, not MP4");
}

// The demo's real MP4 audio, named and tagged; TagLib reads the tags back and the audio frames
// are the same bytes as before.
TEST_F(FileNamingTest, TagsAreWrittenAndTheMediaDataIsUnchanged) {
    const std::vector<std::string_view>& samples = demo::MediaSamples();
    ASSERT_FALSE(samples.empty());
    const std::string original(samples.front());
    // The mdat payload is taken before naming, and the next line requires it to be non-empty;
    // otherwise two empty payloads would compare equal and prove nothing.
    const std::string media = MediaData(original);
    ASSERT_FALSE(media.empty());
    const struct {
        std::string name;
        std::string genre;
        std::string file;
        std::string title;
        std::string artist;
    } cases[] = {
        {Utf8(u8"<DJ默涵> - 沸腾的霓虹"), Utf8(u8"电音嗨曲"), Utf8(u8"＜DJ默涵＞ - 沸腾的霓虹.mp4"),
         Utf8(u8"沸腾的霓虹"), Utf8(u8"<DJ默涵>")},
        {"Untitled Mix", "", "Untitled Mix.mp4", "Untitled Mix", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = Write("116007.mp4", original);
        const NamingOutcome outcome = NameFile({file.string(), c.name, c.genre}, names);
        ASSERT_EQ(outcome.rename, RenameOutcome::kRenamed);
        EXPECT_EQ(outcome.tags.outcome, TagOutcome::kWritten);
        const fs::path named = folder.Path() / fs::u8path(c.file);
        EXPECT_EQ(outcome.file, named.string());
        EXPECT_EQ(Names(), std::set<std::string>{named.filename().string()});  // no copy left
        {
            // The FileRef lives only in this block, so its handle is gone before the file is read
            // whole and removed; to8Bit(true) gives UTF-8, matching the literals.
            const TagLib::FileRef read(named.c_str());
            ASSERT_FALSE(read.isNull());
            EXPECT_EQ(read.tag()->title().to8Bit(true), c.title);
            EXPECT_EQ(read.tag()->artist().to8Bit(true), c.artist);
            EXPECT_EQ(read.tag()->genre().to8Bit(true), c.genre);
        }
        const std::string tagged = ReadWholeFile(named);
        // The file as a whole has changed, yet the audio payload must match byte for byte.
        EXPECT_NE(tagged, original);
        // Comparing with == keeps a failure message short instead of printing both payloads.
        EXPECT_TRUE(MediaData(tagged) == media) << "the audio frames changed";
        // Removing the named file leaves the folder empty, which the next case's Names check
        // needs.
        fs::remove(named);
    }
}

}  // namespace
}  // namespace djfetch
