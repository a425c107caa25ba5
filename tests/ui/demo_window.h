#pragma once
// The real window against the demo site on loopback, its downloads going to the 下载 folder of a
// temporary program directory. A test makes one per case; the window goes first, the site last.

#include <QComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "app/app_state.h"
#include "demo_site.h"
#include "find_control.h"
#include "text/charset.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/track_list_model.h"

namespace djfetch {

// The site and the folder, for tests that make the window themselves (or let RunWindow do it).
struct DemoWorld {
    DemoWorld() {
        const std::filesystem::path folder =
            std::filesystem::path(programDirectory.path().toStdString()) / "下载";
        std::filesystem::create_directories(folder);
        config = {site.SiteBaseUrl(), site.MediaBaseUrl(), Utf8ToGb18030(folder.string())};
    }
    bool Ok() const { return site.Ok() && programDirectory.isValid(); }

    demo::DemoSite site;
    QTemporaryDir programDirectory;
    SiteConfig config;
};

// The world plus the process-wide state and the open window on it.
class DemoWindow {
public:
    explicit DemoWindow(WindowEvents events = {}, DesktopServices* desktop = nullptr) {
        InitGlobals(state_);
        window_ = std::make_unique<MainWindow>(state_, world_.config, std::move(events), desktop);
        window_->Open();
    }
    ~DemoWindow() {
        window_.reset();
        ReleaseGlobals(state_);
    }
    DemoWindow(const DemoWindow&) = delete;
    DemoWindow& operator=(const DemoWindow&) = delete;

    bool Ok() const { return world_.Ok(); }
    demo::DemoSite& Site() { return world_.site; }
    const SiteConfig& Config() const { return world_.config; }
    std::filesystem::path DownloadFolder() const {
        return std::filesystem::path(world_.programDirectory.path().toStdString()) / "下载";
    }
    AppState& State() { return state_; }
    MainWindow& Window() { return *window_; }

    // Chooses a category as the user does; true once the list holds all of its tracks.
    bool ShowCategory(int index) {
        auto* combo = Find<QComboBox>("categoryCombo");
        combo->setCurrentIndex(index);
        emit combo->activated(index);
        const int rows = static_cast<int>(demo::CategoryTracks(index).size());
        return QTest::qWaitFor([&] { return window_->TrackList().rowCount() == rows; }, 30000);
    }

    template <typename Widget>
    Widget* Find(const char* name) {
        return FindControl<Widget>(*window_, name);
    }

private:
    DemoWorld world_;
    AppState state_;
    std::unique_ptr<MainWindow> window_;
};

}  // namespace djfetch
