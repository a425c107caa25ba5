#pragma once
// What the downloads window asks of the desktop: a notice when downloads end unseen, progress
// on the launcher icon, and a file manager showing finished files. The window talks only to
// this interface; DbusDesktopServices does it over the session bus, tests use a fake.

#include <QStringList>
#include <QtGlobal>
#include <functional>

namespace djfetch {

class DesktopServices {
public:
    virtual ~DesktopServices() = default;

    // A download has ended, well or with the reason it failed. With the window attended
    // (active, neither minimised nor hidden) the user sees the row change and nothing is
    // shown; otherwise endings close together are gathered into one notice.
    virtual void DownloadEnded(const QString& name, bool ok, const QString& reason,
                               bool windowAttended) = 0;

    // A batch left a track out, its file being in the download folder already: told and
    // gathered as an ending is.
    virtual void DownloadFoundInFolder(const QString& name, bool windowAttended) = 0;

    // The progress of the current batch of downloads (0 to 1, never going back while the batch
    // lasts) and how many are unfinished. Call it on every tick; unchanged or too frequent
    // reports are dropped here. unfinished == 0 clears the launcher at once.
    virtual void UpdateProgress(double progress, int unfinished) = 0;

    // Shows the files in the file manager, one window per folder with its files selected;
    // falls back to opening the folders. Returns at once.
    virtual void ShowFiles(const QStringList& paths) = 0;

    // Runs when the user picks a notice's action: bring up the downloads list.
    virtual void SetShowDownloadsHandler(std::function<void()> handler) = 0;
};

}  // namespace djfetch
