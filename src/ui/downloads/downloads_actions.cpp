// What the downloads window's row actions do to the selected rows: open their folders, cancel,
// retry and clear them.

#include <QDesktopServices>
#include <QFileInfo>
#include <QSet>
#include <QUrl>
#include <algorithm>

#include "download/download_records.h"
#include "ui/downloads/downloads_model.h"
#include "ui/downloads/downloads_view.h"
#include "ui/downloads/downloads_window.h"
#include "ui/downloads/row_announcer.h"

namespace djfetch {

namespace {

void OpenFoldersOf(const QStringList& files) {
    QSet<QString> opened;
    for (const QString& file : files) {
        const QString folder = QFileInfo(file).absolutePath();
        if (!opened.contains(folder)) {
            opened.insert(folder);
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
        }
    }
}

}  // namespace

std::vector<JobId> DownloadsWindow::SelectedJobs() const {
    // Ids first: an action may change the rows under the selection.
    std::vector<JobId> jobs;
    for (const int row : view_->SelectedRows()) {
        jobs.push_back(model_->JobAt(row));
    }
    return jobs;
}

void DownloadsWindow::OpenFolders() {
    ShowOutcome(QString());
    QStringList files;
    for (const int row : view_->SelectedRows()) {
        const QString file = model_->FileOf(row);
        if (!file.isEmpty() && !files.contains(file)) {
            files.push_back(file);
        }
    }
    if (!files.isEmpty()) {
        if (showFiles_) {
            showFiles_(files);
        } else {
            OpenFoldersOf(files);  // the desktop is not there yet
        }
    }
}

void DownloadsWindow::CancelSelected() {
    ShowOutcome(QString());
    for (const JobId job : SelectedJobs()) {
        if (CancelJob(context_.state.downloadEngine, job)) {
            announcer_->Follow(job);
        }
    }
    Tick();
    UpdateButtons();
}

void DownloadsWindow::RetrySelected() {
    ShowOutcome(QString());
    for (const JobId job : SelectedJobs()) {
        if (GetJobInfo(context_.state.downloadEngine, job).state == JobState::kFailed &&
            RetryDownload(context_, job)) {
            announcer_->Follow(job);
        }
    }
    Tick();
    UpdateButtons();
}

void DownloadsWindow::ClearSelected() {
    ShowOutcome(QString());
    const int current = view_->currentIndex().row();
    if (ClearDownloads(context_.state, SelectedJobs()) == 0) {
        return;
    }
    Tick();
    // The rows started over: the cursor stays near where it was, for the keyboard.
    if (model_->rowCount() > 0) {
        const int row = std::clamp(current, 0, model_->rowCount() - 1);
        view_->selectionModel()->setCurrentIndex(
            model_->index(row, DownloadsModel::kName),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

}  // namespace djfetch
