#pragma once
// Where downloads go: the folder 下载 beside the program when the program runs from a folder of
// the user's own, otherwise 下载 inside the user's download folder. Never a system directory.

#include <functional>
#include <optional>
#include <string>

#include "text/text.h"

namespace djfetch {

// An environment variable's value, nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// True when `folder` (the file system's form) is the user's own and the user may write there.
using FolderProbe = std::function<bool(const std::string& folder)>;

// The user's download folder, as `xdg-user-dir DOWNLOAD` names it: XDG_DOWNLOAD_DIR from
// $XDG_CONFIG_HOME/user-dirs.dirs (default $HOME/.config/user-dirs.dirs), else $HOME/Downloads.
// In the file system's form, without a trailing '/'.
std::string UserDownloadDirectory(const EnvironmentLookup& environment);

// `programDirectory` (the file system's form) followed by "/下载" when the probe accepts it,
// else the user's download folder followed by "/下载". The result is GB18030, like every path
// inside the core: no character of any script is lost.
Text ChooseDownloadFolder(const std::string& programDirectory, const FolderProbe& isOwnFolder,
                          const EnvironmentLookup& environment);

// Directories that belong to the system whoever may write them: "/", and /usr, /bin, /opt,
// /etc, /var and their kin with everything below them.
bool IsSystemDirectory(const std::string& folder);

// The real probe: an existing directory, not a system directory, not owned by root unless the
// user is root, and writable by the user.
bool IsOwnWritableFolder(const std::string& folder);

// The real environment. HOME falls back on the user's home directory from the user database.
std::optional<std::string> ProcessEnvironment(const char* name);

}  // namespace djfetch
