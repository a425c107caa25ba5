#pragma once
// A handler's world for tests: the demo site on loopback, a temporary program directory with
// the download folder 下载 in it, the process-wide state and the in-memory controls, all torn
// down at the end of each test.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "app/app_state.h"
#include "app/event_handlers.h"
#include "app/in_memory_controls.h"
#include "app/site_config.h"
#include "demo_site.h"
#include "text/charset.h"

namespace djfetch {

// A fresh directory under the system's temporary folder, removed with everything in it.
class TemporaryDirectory {
public:
    TemporaryDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "djfetch-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class HandlerFixture : public ::testing::Test {
protected:
    HandlerFixture() {
        InitGlobals(state);
        config.siteBaseUrl = site.SiteBaseUrl();
        config.mediaBaseUrl = site.MediaBaseUrl();
        config.downloadFolder = Utf8ToGb18030(programDirectory.Path().string()) + "/下载";
    }
    ~HandlerFixture() override { ReleaseGlobals(state); }

    // The download folder as the file system spells it (UTF-8), created like a user would.
    std::filesystem::path MakeDownloadFolder() {
        std::filesystem::path folder(Gb18030ToUtf8(DownloadFolder(config)));
        std::filesystem::create_directories(folder);
        return folder;
    }

    demo::DemoSite site;
    TemporaryDirectory programDirectory;
    SiteConfig config;
    AppState state;
    InMemoryControls controls;
    AppContext context{state, controls, config};
};

}  // namespace djfetch
