#include "download/tag_copies.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>

namespace djfetch {

namespace {

constexpr std::string_view kCopyPrefix = ".djfetch-tags-";

// The digits at the start of `text`, taken off it; nullopt when there are none.
std::optional<long> TakeNumber(std::string_view& text) {
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data() || value <= 0) {
        return std::nullopt;
    }
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    return value;
}

// The process id in a copy's name; nullopt for any other name. The extension after the attempt
// is a dot and no further dot, as TagCopyPath makes it.
std::optional<pid_t> CopyOwner(std::string_view name) {
    if (name.substr(0, kCopyPrefix.size()) != kCopyPrefix) {
        return std::nullopt;
    }
    name.remove_prefix(kCopyPrefix.size());
    const std::optional<long> pid = TakeNumber(name);
    if (!pid || name.empty() || name.front() != '-') {
        return std::nullopt;
    }
    name.remove_prefix(1);
    if (!TakeNumber(name)) {
        return std::nullopt;
    }
    if (!name.empty() && (name.front() != '.' || name.find('.', 1) != std::string_view::npos)) {
        return std::nullopt;
    }
    return static_cast<pid_t>(*pid);
}

// When the process `pid` started, in seconds since the epoch; nullopt when it cannot be told.
// /proc gives the start in clock ticks since boot, and the boot in whole seconds (cut, so the
// start found may be up to a second early: a copy is then kept rather than removed).
std::optional<double> ProcessStart(pid_t pid) {
    std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    const size_t commEnd = stat.rfind(')');
    if (commEnd == std::string::npos) {
        return std::nullopt;
    }
    // After the name: the state is field 3, the start time field 22.
    std::istringstream fields(stat.substr(commEnd + 1));
    std::string field;
    for (int i = 3; i < 22 && fields >> field; ++i) {
    }
    unsigned long long ticks = 0;
    if (!(fields >> ticks)) {
        return std::nullopt;
    }
    std::ifstream system("/proc/stat");
    std::string key;
    long long bootTime = -1;
    while (system >> key) {
        if (key == "btime") {
            system >> bootTime;
            break;
        }
    }
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (bootTime < 0 || ticksPerSecond <= 0) {
        return std::nullopt;
    }
    return static_cast<double>(bootTime) +
           static_cast<double>(ticks) / static_cast<double>(ticksPerSecond);
}

bool OwnerGone(pid_t pid, const struct stat& copy) {
    if (kill(pid, 0) != 0 && errno == ESRCH) {
        return true;
    }
    const std::optional<double> start = ProcessStart(pid);
    const double written =
        static_cast<double>(copy.st_mtim.tv_sec) + static_cast<double>(copy.st_mtim.tv_nsec) / 1e9;
    return start && *start > written;
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

std::string TagCopyPath(const std::string& path, int attempt) {
    const size_t slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    const std::string extension =
        dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    return folder + std::string(kCopyPrefix) + std::to_string(getpid()) + "-" +
           std::to_string(attempt) + extension;
}

int RemoveLeftoverTagCopies(const std::string& folder) {
    const std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
    if (!dir) {
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = readdir(dir.get())) {
        const std::optional<pid_t> owner = CopyOwner(entry->d_name);
        struct stat copy {};
        if (!owner || fstatat(dirfd(dir.get()), entry->d_name, &copy, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(copy.st_mode) || !OwnerGone(*owner, copy)) {
            continue;
        }
        if (unlinkat(dirfd(dir.get()), entry->d_name, 0) == 0) {
            ++removed;
        }
    }
    return removed;
}

}  // namespace djfetch
