#pragma once
// Where the site and the media host are, and where downloads go. Built from the build
// settings in the program; tests point it at servers and folders of their own.

#include "text/text.h"

namespace djfetch {

struct SiteConfig {
    Text siteBaseUrl;     // http URL ending in "/"
    Text mediaBaseUrl;    // http URL ending in "/"
    Text downloadFolder;  // GB18030, ending in "/下载" (see download_folder.h)
};

// The build's base URLs and the download folder for the running executable.
SiteConfig DefaultSiteConfig();

// Where the download handlers and the progress monitor put and look for files.
Text DownloadFolder(const SiteConfig& config);

}  // namespace djfetch
