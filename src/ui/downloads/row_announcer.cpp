/*
 * Speaks downloads rows to a screen reader through a hidden, zero-size notice widget whose
 * accessible name is set as it is shown. Follow marks jobs; RowsEnded joins the ends of marked
 * jobs and the focused one into one message; ReadRow numbers rows from 1, so row 2 of 5 reads as 第
 * 3 行，共 5 行.
 */
#include "ui/downloads/row_announcer.h"

#include <QStringList>
#include <QWidget>

#include "ui/downloads/downloads_model.h"
#include "ui/skin/qt_text.h"

namespace djfetch {

namespace {

QString Outcome(const DownloadsModel& model, int row) {
    return model.ShownName(row) + QStringLiteral("：") + ToQString(model.Row(row).status);
}

}  // namespace

RowAnnouncer::RowAnnouncer(QWidget& window) : QObject(&window), notice_(new QWidget(&window)) {
    notice_->setObjectName("downloadsNotice");
    // Heard as it shows, never seen or read as part of the window.
    notice_->setAttribute(Qt::WA_TransparentForMouseEvents);
    notice_->resize(0, 0);
    notice_->hide();
}

void RowAnnouncer::Follow(JobId job) {
    followed_.insert(job);
}

void RowAnnouncer::RowsEnded(const std::vector<JobId>& ended, const DownloadsModel& model,
                             JobId focused) {
    QStringList outcomes;
    for (const JobId job : ended) {
        // Erasing forgets a followed job at its first end, so it must be followed again to be
        // announced on a later end.
        const bool followed = followed_.erase(job) > 0;
        const int row = model.RowOfJob(job);
        // A job the model no longer has (row -1) is skipped even when followed or focused.
        if ((followed || job == focused) && row >= 0) {
            outcomes.append(Outcome(model, row));
        }
    }
    if (!outcomes.isEmpty()) {
        Say(outcomes.join(QStringLiteral("；")));
    }
}

void RowAnnouncer::ReadRow(const DownloadsModel& model, int row) {
    if (row < 0 || row >= model.rowCount()) {
        Say(model.rowCount() == 0 ? QStringLiteral("没有下载") : QStringLiteral("没有选中的下载"));
        return;
    }
    Say(QStringLiteral("第 %1 行，共 %2 行：").arg(row + 1).arg(model.rowCount()) +
        Outcome(model, row));
}

void RowAnnouncer::Say(const QString& text) {
    // Hidden first, so that the same words shown again are a new notification.
    notice_->hide();
    notice_->setAccessibleName(text);
    notice_->show();
}

}  // namespace djfetch
