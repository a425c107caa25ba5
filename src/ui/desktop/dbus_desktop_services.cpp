/*
 * Implements DesktopServices by forwarding each call to one of three parts built on the same bus
 * connection: a notifier for download notices, a launcher entry for progress, and a file shower
 * that reveals files. A download that ends while the window is attended produces no notice.
 */
#include "ui/desktop/dbus_desktop_services.h"

#include <QDesktopServices>

namespace djfetch {

void OpenFolderWithDesktop(const QUrl& folder) {
    QDesktopServices::openUrl(folder);
}

DbusDesktopServices::DbusDesktopServices(const QDBusConnection& bus, DesktopTiming timing,
                                         FileShower::FolderOpener openFolder)
    : notifier_(bus, timing.noticeMerge),
      launcher_(bus, timing.launcherInterval),
      fileShower_(bus, std::move(openFolder)) {}

void DbusDesktopServices::DownloadEnded(const QString& name, bool ok, const QString& reason,
                                        bool windowAttended) {
    if (windowAttended) {
        return;  // the user watches the list change
    }
    // A reason travels only with a failed download; a successful one carries an empty reason.
    notifier_.Add({name, ok, ok ? QString() : reason});
}

void DbusDesktopServices::DownloadFoundInFolder(const QString& name, bool windowAttended) {
    if (windowAttended) {
        return;
    }
    // Marked as found in the folder and as succeeded, with no reason.
    notifier_.Add({name, true, QString(), /*foundInFolder=*/true});
}

void DbusDesktopServices::UpdateProgress(double progress, int unfinished) {
    launcher_.Update(progress, unfinished);
}

void DbusDesktopServices::ShowFiles(const QStringList& paths) {
    fileShower_.Show(paths);
}

void DbusDesktopServices::SetShowDownloadsHandler(std::function<void()> handler) {
    notifier_.SetActionHandler(std::move(handler));
}

}  // namespace djfetch
