/*
 * Builds the summary line by counting the model's rows by state: running, queued, failed with a
 * reason, failed without one (counted as cancelled), complete, and complete but found in the
 * folder. An empty model gives a fixed text; otherwise the running, waiting, failed and finished
 * counts always appear, and the found and cancelled counts are added only when above zero, all
 * joined with a middle dot.
 */
#include "ui/downloads/downloads_summary.h"

#include <QStringList>

#include "ui/downloads/downloads_model.h"

namespace djfetch {

QString SummaryText(const DownloadsModel& model) {
    int running = 0;
    int waiting = 0;
    int failed = 0;
    int cancelled = 0;
    int finished = 0;
    int found = 0;  // left out by a batch: the file was in the folder
    for (int r = 0; r < model.rowCount(); ++r) {
        const DownloadRow& row = model.Row(r);
        switch (row.state) {
            case JobState::kRunning:
                ++running;
                break;
            case JobState::kQueued:
                ++waiting;
                break;
            case JobState::kFailed:
                // A cancel is no failure: the user asked for it.
                ++(row.reason.empty() ? cancelled : failed);
                break;
            case JobState::kComplete:
                // A row that was already in the folder counts apart from downloads that finished
                // in this run.
                ++(row.foundInFolder ? found : finished);
                break;
            // Idle rows fall in no counter, so the shown counts can sum to fewer than rowCount.
            case JobState::kIdle:
                break;
        }
    }
    // Checked after the loop, which then ran zero times; this only replaces the all-zero line with
    // one phrase.
    if (model.rowCount() == 0) {
        return QStringLiteral("没有下载");
    }
    QStringList parts{QStringLiteral("正在下载 %1").arg(running),
                      QStringLiteral("等待 %1").arg(waiting), QStringLiteral("失败 %1").arg(failed),
                      QStringLiteral("已完成 %1").arg(finished)};
    if (found > 0) {
        parts.append(QStringLiteral("已在下载文件夹 %1").arg(found));
    }
    if (cancelled > 0) {
        parts.append(QStringLiteral("已取消 %1").arg(cancelled));
    }
    return parts.join(QStringLiteral(" · "));
}

}  // namespace djfetch
