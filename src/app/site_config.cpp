#include "app/site_config.h"

#include <unistd.h>

#include <array>
#include <filesystem>

#include "build_config.h"
#include "text/charset.h"

namespace djfetch {

namespace {

std::string ExecutableDirectoryUtf8() {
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
    return SiteConfig{DJFETCH_SITE_BASE_URL, DJFETCH_MEDIA_BASE_URL,
                      Utf8ToGbk(ExecutableDirectoryUtf8())};
}

Text DownloadFolder(const SiteConfig& config) {
    return config.programDirectory + "/下载";
}

}  // namespace djfetch
