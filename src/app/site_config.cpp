#include "app/site_config.h"

#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>

#include "app/download_folder.h"
#include "build_config.h"

namespace djfetch {

namespace {

// In the file system's form: the bytes go on to the download folder unconverted.
std::string ExecutableDirectory() {
    std::array<char, 4096> buffer{};
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) {
        return ".";
    }
    return std::filesystem::path(std::string(buffer.data(), static_cast<size_t>(length)))
        .parent_path()
        .string();
}

}  // namespace

SiteConfig DefaultSiteConfig() {
    return SiteConfig{
        DJFETCH_SITE_BASE_URL, DJFETCH_MEDIA_BASE_URL,
        ChooseDownloadFolder(ExecutableDirectory(), IsOwnWritableFolder, ProcessEnvironment)};
}

Text DownloadFolder(const SiteConfig& config) {
    return config.downloadFolder;
}

}  // namespace djfetch
