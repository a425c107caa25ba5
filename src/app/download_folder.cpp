/*
 * Decides where downloads go. The base is the program's own folder when the probe accepts it, else
 * XDG_DOWNLOAD_DIR from user-dirs.dirs, else $HOME/Downloads; "/下载" is appended and the result
 * converted to GB18030. Environment reads and the folder probe are passed in as functions, and
 * ProcessEnvironment and IsOwnWritableFolder are the real ones. IsOwnWritableFolder rejects system
 * directories by path prefix before touching the disk, then requires an existing directory that
 * the user may write and that is not owned by root unless the process runs as root.
 */
#include "app/download_folder.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <string_view>

#include "text/charset.h"

namespace djfetch {

namespace {

// Matched as a prefix after leading blanks; the character right after it must be '='.
constexpr std::string_view kDownloadVariable = "XDG_DOWNLOAD_DIR";

// Where a home directory cannot be found at all: some place the user can still write.
constexpr char kHomeOfLastResort[] = "/tmp";

// Each root counts together with everything below it; IsSystemDirectory matches whole path
// components.
constexpr std::array<std::string_view, 16> kSystemRoots = {
    "/usr", "/bin", "/sbin", "/lib",  "/lib32", "/lib64", "/libx32", "/opt",
    "/etc", "/var", "/boot", "/snap", "/proc",  "/sys",   "/dev",    "/run",
};

std::string WithoutTrailingSlashes(std::string path) {
    // A lone "/" is kept, so the root never becomes an empty path; "/a//" becomes "/a".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::string Home(const EnvironmentLookup& environment) {
    std::optional<std::string> home = environment("HOME");
    return home && !home->empty() ? WithoutTrailingSlashes(*home) : kHomeOfLastResort;
}

// The value of a line `XDG_DOWNLOAD_DIR="$HOME/..."` or `XDG_DOWNLOAD_DIR="/..."` as a shell
// reads it (the file is meant to be sourced). nullopt for other lines and for values that are
// neither absolute nor under $HOME, which the format does not allow.
std::optional<std::string> DownloadDirOfLine(std::string_view line, const std::string& home) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos ||
        line.substr(start, kDownloadVariable.size()) != kDownloadVariable) {
        return std::nullopt;
    }
    line.remove_prefix(start + kDownloadVariable.size());
    if (line.empty() || line.front() != '=') {
        return std::nullopt;
    }
    line.remove_prefix(1);
    std::string value;
    bool quoted = false;
    // Quotes only switch whether blanks and '#' end the value, and are not copied; a backslash
    // copies the next character as it is. Example: "$HOME/My Music" # x, with the quotes, gives
    // $HOME/My Music.
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '\\' && i + 1 < line.size()) {
            value += line[++i];
        } else if (!quoted && (c == ' ' || c == '\t' || c == '#')) {
            break;
        } else {
            value += c;
        }
    }
    // $HOME must stand alone or be followed by '/': "$HOMEX" is not expanded and, not being
    // absolute, is rejected.
    for (std::string_view variable : {"$HOME", "${HOME}"}) {
        if (value.compare(0, variable.size(), variable) == 0 &&
            (value.size() == variable.size() || value[variable.size()] == '/')) {
            return WithoutTrailingSlashes(home + value.substr(variable.size()));
        }
    }
    if (!value.empty() && value.front() == '/') {
        return WithoutTrailingSlashes(value);
    }
    return std::nullopt;
}

}  // namespace

std::string UserDownloadDirectory(const EnvironmentLookup& environment) {
    const std::string home = Home(environment);
    std::optional<std::string> configHome = environment("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory spec requires.
    const std::string configFolder =
        configHome && !configHome->empty() && configHome->front() == '/' ? *configHome
                                                                         : home + "/.config";
    std::optional<std::string> downloads;
    // A missing or unreadable file yields no lines, which leaves the $HOME/Downloads fallback.
    std::ifstream file(configFolder + "/user-dirs.dirs");
    for (std::string line; std::getline(file, line);) {
        if (std::optional<std::string> value = DownloadDirOfLine(line, home)) {
            downloads = std::move(value);  // the last assignment wins, as in a shell
        }
    }
    return downloads ? *downloads : home + "/Downloads";
}

Text ChooseDownloadFolder(const std::string& programDirectory, const FolderProbe& isOwnFolder,
                          const EnvironmentLookup& environment) {
    const std::string base =
        isOwnFolder(programDirectory) ? programDirectory : UserDownloadDirectory(environment);
    // Trailing slashes are cut before "/下载" is appended, so "/home/u/" gives "/home/u/下载".
    return Utf8ToGb18030(WithoutTrailingSlashes(base)) + "/下载";
}

bool IsSystemDirectory(const std::string& folder) {
    const std::string path = WithoutTrailingSlashes(folder);
    if (path == "/" || path.empty() || path.front() != '/') {
        return true;  // a relative path says nothing about where it is
    }
    for (std::string_view root : kSystemRoots) {
        // Compares whole components: "/usrlocal" does not match "/usr", but "/usr/local" does.
        if (path.compare(0, root.size(), root) == 0 &&
            (path.size() == root.size() || path[root.size()] == '/')) {
            return true;
        }
    }
    return false;
}

bool IsOwnWritableFolder(const std::string& folder) {
    if (IsSystemDirectory(folder)) {
        return false;
    }
    struct stat info {};
    // Fails for a missing path or a non-directory; stat follows links, so a link to a directory
    // counts as one.
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return false;
    }
    if (info.st_uid == 0 && geteuid() != 0) {
        return false;  // writable by all, like /tmp, is not the user's own
    }
    // access checks against the real user ID, not the effective one.
    return access(folder.c_str(), W_OK) == 0;
}

std::optional<std::string> ProcessEnvironment(const char* name) {
    if (const char* value = getenv(name)) {
        return std::string(value);
    }
    // Only HOME has a fallback, taken from the user database entry of the effective user.
    if (std::string_view(name) == "HOME") {
        if (const passwd* user = getpwuid(geteuid()); user && user->pw_dir) {
            return std::string(user->pw_dir);
        }
    }
    return std::nullopt;
}

}  // namespace djfetch
