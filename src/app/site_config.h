#pragma once
// Where the site and the media host are, and where downloads go. Built from the build
// settings in the program; tests point it at servers of their own.

#include "text/text.h"

namespace djfetch {

struct SiteConfig {
    Text siteBaseUrl;       // http URL ending in "/"
    Text mediaBaseUrl;      // http URL ending in "/"
    Text programDirectory;  // GBK; the download folder is this followed by "/下载"
};

// The build's base URLs and the directory of the running executable.
SiteConfig DefaultSiteConfig();

// The program directory followed by "/下载".
Text DownloadFolder(const SiteConfig& config);

}  // namespace djfetch
