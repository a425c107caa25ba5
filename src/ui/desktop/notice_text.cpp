#include "ui/desktop/notice_text.h"

#include <QStringList>

namespace djfetch {

namespace {

// A notice is read at a glance: longer lists end in a count.
constexpr int kNamesShown = 3;

QString Failure(const DownloadEnding& ending) {
    return ending.reason.isEmpty() ? ending.name
                                   : QStringLiteral("%1（%2）").arg(ending.name, ending.reason);
}

}  // namespace

NoticeText ComposeNotice(const QList<DownloadEnding>& endings) {
    QStringList done;
    QStringList failed;
    for (const DownloadEnding& ending : endings) {
        (ending.ok ? done : failed).append(ending.ok ? ending.name : Failure(ending));
    }
    NoticeText text;
    text.anyFailed = !failed.isEmpty();
    if (endings.size() == 1) {
        text.summary = text.anyFailed ? QStringLiteral("下载失败") : QStringLiteral("下载完成");
        text.body = text.anyFailed ? failed.front() : done.front();
        return text;
    }

    if (failed.isEmpty()) {
        text.summary = QStringLiteral("%1 个下载已完成").arg(done.size());
    } else if (done.isEmpty()) {
        text.summary = QStringLiteral("%1 个下载失败").arg(failed.size());
    } else {
        text.summary =
            QStringLiteral("%1 个下载已完成，%2 个失败").arg(done.size()).arg(failed.size());
    }

    QStringList lines = failed.mid(0, kNamesShown);
    if (failed.size() > kNamesShown) {
        lines.append(QStringLiteral("另有 %1 个失败").arg(failed.size() - kNamesShown));
    }
    if (!done.isEmpty()) {
        QString names = done.mid(0, kNamesShown).join(QStringLiteral("、"));
        if (done.size() > kNamesShown) {
            names += QStringLiteral(" 等 %1 个").arg(done.size());
        }
        lines.append(failed.isEmpty() ? names : QStringLiteral("已完成：") + names);
    }
    text.body = lines.join('\n');
    return text;
}

}  // namespace djfetch
