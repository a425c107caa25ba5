#pragma once
// DesktopServices for window tests: records every call, and clicks a notice on the test's
// word, so the downloads window can be tested without a bus.

#include <QList>
#include <QStringList>
#include <functional>

#include "ui/desktop/desktop_services.h"

class FakeDesktopServices : public djfetch::DesktopServices {
public:
    struct Ending {
        QString name;
        bool ok = true;
        QString reason;
        bool windowAttended = false;
        bool foundInFolder = false;
    };
    struct Progress {
        double progress = 0;
        int unfinished = 0;
    };

    void DownloadEnded(const QString& name, bool ok, const QString& reason,
                       bool windowAttended) override {
        endings.append({name, ok, reason, windowAttended});
    }
    void DownloadFoundInFolder(const QString& name, bool windowAttended) override {
        endings.append({name, true, QString(), windowAttended, /*foundInFolder=*/true});
    }
    void UpdateProgress(double fraction, int unfinished) override {
        progress.append({fraction, unfinished});
    }
    void ShowFiles(const QStringList& paths) override { shownFiles.append(paths); }
    void SetShowDownloadsHandler(std::function<void()> handler) override {
        showDownloads_ = std::move(handler);
    }

    // What a click on a notice's action does.
    void ClickNotice() {
        if (showDownloads_) {
            showDownloads_();
        }
    }

    QList<Ending> endings;
    QList<Progress> progress;
    QList<QStringList> shownFiles;

private:
    std::function<void()> showDownloads_;
};
