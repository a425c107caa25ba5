// Where downloads go: beside the program when it runs from a folder of the user's own, else in
// the user's download folder as xdg-user-dir names it; every name survives in GB18030.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "app/download_folder.h"
#include "app/handler_fixture.h"
#include "text/charset.h"
#include "text/utf8.h"

namespace djfetch {
namespace {

// Each folder is paired with the verdict expected. Root, empty and relative paths count as system,
// and so does a trailing slash after a system tree. Matching goes by whole path components, so
// "/usrlocal" and "/optical" are not system although they start with "/usr" and "/opt".
TEST(IsSystemDirectoryTest, SystemTreesAndNothingElse) {
    const struct {
        const char* folder;
        bool system;
    } cases[] = {
        {"/usr/bin", true},
        {"/usr/local/bin", true},
        {"/usr/local/bin/", true},
        {"/opt/djfetch", true},
        {"/bin", true},
        {"/", true},
        {"", true},
        {"relative/dir", true},  // unknown place: not trusted as the user's own
        {"/home/dj/apps", false},
        {"/root/djfetch", false},
        {"/tmp/x", false},
        {"/usrlocal", false},  // whole names only
        {"/optical", false},
    };
    for (const auto& c : cases) {
        // The folder is streamed into the failure message, so a failing case names itself.
        EXPECT_EQ(IsSystemDirectory(c.folder), c.system) << c.folder;
    }
}

// A fresh temporary directory passes. A regular file inside it and a path that does not exist both
// fail, and so does a system directory.
TEST(IsOwnWritableFolderTest, OnlyAnExistingWritableFolderOfTheUser) {
    TemporaryDirectory own;
    // The regular file gives the second check a real non-directory to reject.
    std::ofstream(own.Path() / "file").put('x');
    EXPECT_TRUE(IsOwnWritableFolder(own.Path().string()));
    EXPECT_FALSE(IsOwnWritableFolder((own.Path() / "file").string()));
    EXPECT_FALSE(IsOwnWritableFolder((own.Path() / "missing").string()));
    EXPECT_FALSE(IsOwnWritableFolder("/usr/bin"));  // even for root, who may write there
}

// A temporary HOME with an optional user-dirs.dirs; the real environment is never read.
class UserDirsTest : public ::testing::Test {
protected:
    // HOME points at the temporary directory, so every `$HOME` expansion below has a known result.
    UserDirsTest() { variables["HOME"] = home.Path().string(); }

    // The lookup answers only from `variables` and gives nullopt for unset names. It reads the map
    // through `this`, so changes made to `variables` between calls are seen.
    EnvironmentLookup Environment() const {
        return [this](const char* name) -> std::optional<std::string> {
            auto found = variables.find(name);
            return found == variables.end() ? std::nullopt : std::optional(found->second);
        };
    }

    void WriteUserDirs(const std::filesystem::path& configFolder, const std::string& text) {
        std::filesystem::create_directories(configFolder);
        // The output stream truncates, so each call replaces any earlier file in that folder.
        std::ofstream(configFolder / "user-dirs.dirs") << text;
    }

    TemporaryDirectory home;
    std::map<std::string, std::string> variables;
};

// Each case writes one user-dirs.dirs under `$HOME`/.config, or none at all. `$HOME` and `${HOME}`
// are expanded, a trailing slash is dropped, quotes and backslash escapes are honoured, and an
// unquoted value ends at the comment. When two lines set the entry, the later one wins. A relative
// value, a commented-out line and a longer variable name all fall back to `$HOME`/Downloads.
TEST_F(UserDirsTest, ReadsTheDownloadEntryLikeXdgUserDir) {
    const std::string h = home.Path().string();
    const std::string header =
        "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\n";
    const struct {
        const char* name;
        std::string file;  // empty: no file
        std::string folder;
    } cases[] = {
        {"no file", "", h + "/Downloads"},
        {"under $HOME", header + "XDG_DOWNLOAD_DIR=\"$HOME/" + Utf8(u8"다운로드") + "\"\n",
         h + "/" + Utf8(u8"다운로드")},
        {"${HOME} and a trailing slash", "XDG_DOWNLOAD_DIR=\"${HOME}/dl/\"\n", h + "/dl"},
        {"absolute", "XDG_DOWNLOAD_DIR=\"/srv/downloads\"\n", "/srv/downloads"},
        {"unquoted, indented", "  XDG_DOWNLOAD_DIR=$HOME/dl # note\n", h + "/dl"},
        {"escaped quote", "XDG_DOWNLOAD_DIR=\"$HOME/a\\\"b\"\n", h + "/a\"b"},
        {"the last line wins", "XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=\"$HOME/b\"\n",
         h + "/b"},
        {"home itself", "XDG_DOWNLOAD_DIR=\"$HOME/\"\n", h},
        {"relative: not allowed", "XDG_DOWNLOAD_DIR=\"dl\"\n", h + "/Downloads"},
        {"commented out", "#XDG_DOWNLOAD_DIR=\"$HOME/dl\"\n", h + "/Downloads"},
        {"another variable", "XDG_DOWNLOAD_DIRX=\"$HOME/dl\"\n", h + "/Downloads"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's file is removed, so a case with an empty file text really finds
        // none.
        std::filesystem::remove_all(home.Path() / ".config");
        if (!c.file.empty()) {
            WriteUserDirs(home.Path() / ".config", c.file);
        }
        EXPECT_EQ(UserDownloadDirectory(Environment()), c.folder);
    }
}

// Each folder names a different target, so the result shows which file was read: an absolute
// `XDG_CONFIG_HOME` replaces `$HOME`/.config.
TEST_F(UserDirsTest, XdgConfigHomeIsWhereTheFileIs) {
    WriteUserDirs(home.Path() / ".config", "XDG_DOWNLOAD_DIR=\"$HOME/wrong\"\n");
    WriteUserDirs(home.Path() / "cfg", "XDG_DOWNLOAD_DIR=\"$HOME/right\"\n");
    variables["XDG_CONFIG_HOME"] = (home.Path() / "cfg").string();
    EXPECT_EQ(UserDownloadDirectory(Environment()), home.Path().string() + "/right");

    variables["XDG_CONFIG_HOME"] = "cfg";  // relative: ignored, as the base directory spec says
    EXPECT_EQ(UserDownloadDirectory(Environment()), home.Path().string() + "/wrong");
}

TEST_F(UserDirsTest, ProgramFolderOnlyWhenItIsTheUsersOwn) {
    // The program path mixes Chinese, Hangul, accented Latin and an emoji, so the result only
    // compares equal if every character survives the round trip through GB18030.
    const std::string program = "/tmp/" + Utf8(u8"音乐/프로그램 é😀");
    // Fixed probes decide ownership without touching the file system.
    auto yes = [](const std::string&) { return true; };
    auto no = [](const std::string&) { return false; };

    const Text beside = ChooseDownloadFolder(program, yes, Environment());
    // The result is GB18030 text; converted back to UTF-8 it must read as the program folder with
    // /下载 appended.
    EXPECT_EQ(Gb18030ToUtf8(beside), program + Utf8(u8"/下载"));
    // The last 5 bytes are the slash plus 2 bytes for each of the two characters.
    EXPECT_EQ(beside.substr(beside.size() - 5), "/下载");  // GBK's bytes for GBK characters

    // When the probe says no, the folder is `$HOME`/Downloads, since this test wrote no user-dirs
    // file, with /下载 appended.
    const Text user = ChooseDownloadFolder("/usr/bin", no, Environment());
    EXPECT_EQ(Gb18030ToUtf8(user), home.Path().string() + Utf8(u8"/Downloads/下载"));

    // The real probe refuses a system directory.
    EXPECT_EQ(ChooseDownloadFolder("/usr/bin", IsOwnWritableFolder, Environment()), user);
}

}  // namespace
}  // namespace djfetch
