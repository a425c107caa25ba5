#pragma once
// DesktopServices over the session bus. Every call returns at once; without a bus, or without
// the service a call needs, it does nothing (showing files still opens the folders).

#include <QDBusConnection>
#include <chrono>

#include "ui/desktop/desktop_services.h"
#include "ui/desktop/file_shower.h"
#include "ui/desktop/launcher_entry.h"
#include "ui/desktop/notifier.h"

namespace djfetch {

struct DesktopTiming {
    // Endings within this time of each other share one notice.
    std::chrono::milliseconds noticeMerge{2000};
    // The launcher icon changes at most this often.
    std::chrono::milliseconds launcherInterval{500};
};

// Opens a folder through QDesktopServices::openUrl.
void OpenFolderWithDesktop(const QUrl& folder);

class DbusDesktopServices : public DesktopServices {
public:
    // Pass QDBusConnection::sessionBus(); a connection that is not connected makes every call
    // a no-op.
    explicit DbusDesktopServices(const QDBusConnection& bus, DesktopTiming timing = {},
                                 FileShower::FolderOpener openFolder = OpenFolderWithDesktop);

    void DownloadEnded(const QString& name, bool ok, const QString& reason,
                       bool windowAttended) override;
    void DownloadFoundInFolder(const QString& name, bool windowAttended) override;
    void UpdateProgress(double progress, int unfinished) override;
    void ShowFiles(const QStringList& paths) override;
    void SetShowDownloadsHandler(std::function<void()> handler) override;

    // The parts, for tests that fire the timers themselves and wait on what a notice became.
    Notifier& Notices() { return notifier_; }
    LauncherEntry& Launcher() { return launcher_; }

private:
    Notifier notifier_;
    LauncherEntry launcher_;
    FileShower fileShower_;
};

}  // namespace djfetch
