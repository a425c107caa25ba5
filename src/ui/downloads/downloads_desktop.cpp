// What the downloads window tells the desktop: each download that ends, in a notice unless
// someone is looking, and the progress of the whole batch on the launcher.

#include <utility>

#include "ui/desktop/desktop_services.h"
#include "ui/desktop/window_attended.h"
#include "ui/downloads/batch_progress.h"
#include "ui/downloads/downloads_model.h"
#include "ui/downloads/downloads_window.h"
#include "ui/skin/qt_text.h"

namespace djfetch {

void DownloadsWindow::SetDesktop(DesktopServices& desktop) {
    desktop_ = &desktop;
    showFiles_ = [&desktop](const QStringList& files) { desktop.ShowFiles(files); };
    desktop.SetShowDownloadsHandler([this] { ShowRow(-1, /*activate=*/true); });
    // What ended before the desktop was there is told now.
    TellDesktop(std::exchange(untold_, {}));
}

void DownloadsWindow::TellDesktop(const std::vector<JobId>& ended) {
    // Someone looking at either window sees the row change; the desktop need not say it.
    const bool attended =
        IsAttended(*this) || (parentWidget() != nullptr && IsAttended(*parentWidget()));
    for (const JobId job : ended) {
        if (model_->RowOfJob(job) < 0) {
            continue;  // cleared before the desktop heard of it
        }
        const DownloadRow& row = model_->Row(model_->RowOfJob(job));
        if (row.foundInFolder) {
            desktop_->DownloadFoundInFolder(model_->ShownName(model_->RowOfJob(job)), attended);
            continue;
        }
        // A cancel is the user's own doing: nothing to tell.
        if (row.state == JobState::kComplete || !row.reason.empty()) {
            desktop_->DownloadEnded(model_->ShownName(model_->RowOfJob(job)),
                                    row.state == JobState::kComplete, ToQString(row.reason),
                                    attended);
        }
    }
    std::vector<BatchRow> rows;
    rows.reserve(static_cast<size_t>(model_->rowCount()));
    for (int r = 0; r < model_->rowCount(); ++r) {
        const DownloadRow& row = model_->Row(r);
        rows.push_back({model_->JobAt(r), row.state, row.receivedBytes, row.totalBytes});
    }
    const BatchReport report = batch_->Next(rows);
    desktop_->UpdateProgress(report.progress, report.unfinished);
}

}  // namespace djfetch
