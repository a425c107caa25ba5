/*
 * Turns a list of download endings into a notice's summary and body. It first sorts each ending
 * into failed, done or found in folder. A single ending gets a fixed summary and its own line.
 * Several endings get a summary of counts and a body of failures, then completed names, then found
 * names.
 */
#include "ui/desktop/notice_text.h"

#include <QStringList>

namespace djfetch {

namespace {

// A notice is read at a glance: longer lists end in a count.
constexpr int kNamesShown = 3;

// Puts the reason in full-width parentheses after the name, or gives the bare name when there is
// no reason.
QString Failure(const DownloadEnding& ending) {
    return ending.reason.isEmpty() ? ending.name
                                   : QStringLiteral("%1（%2）").arg(ending.name, ending.reason);
}

// "A、B、C", or "A、B、C 等 5 个" for longer lists.
QString NameList(const QStringList& names) {
    // Only the first three names are shown, but the count is the full total. For example, 5 names
    // give the first three joined, then " 等 5 个".
    QString list = names.mid(0, kNamesShown).join(QStringLiteral("、"));
    if (names.size() > kNamesShown) {
        list += QStringLiteral(" 等 %1 个").arg(names.size());
    }
    return list;
}

}  // namespace

NoticeText ComposeNotice(const QList<DownloadEnding>& endings) {
    QStringList done;
    QStringList failed;
    QStringList found;
    // A failed ending counts as failed even if foundInFolder is set.
    for (const DownloadEnding& ending : endings) {
        if (!ending.ok) {
            failed.append(Failure(ending));
        } else {
            (ending.foundInFolder ? found : done).append(ending.name);
        }
    }
    NoticeText text;
    text.anyFailed = !failed.isEmpty();
    if (endings.size() == 1) {
        text.summary = text.anyFailed    ? QStringLiteral("下载失败")
                       : found.isEmpty() ? QStringLiteral("下载完成")
                                         : QStringLiteral("已在下载文件夹");
        // With one ending, failed.front() is that ending's own failure text.
        text.body = endings.front().ok ? endings.front().name : failed.front();
        return text;
    }

    QStringList counts;
    // Failures alone, completions alone, or both make one part; the found-in-folder count is a
    // separate part. For example, 2 done, 1 failed and 1 found give "2 个下载已完成，1 个失败，1 个已在下载文件夹".
    if (failed.isEmpty() && !done.isEmpty()) {
        counts.append(QStringLiteral("%1 个下载已完成").arg(done.size()));
    } else if (done.isEmpty() && !failed.isEmpty()) {
        counts.append(QStringLiteral("%1 个下载失败").arg(failed.size()));
    } else if (!done.isEmpty()) {
        counts.append(
            QStringLiteral("%1 个下载已完成，%2 个失败").arg(done.size()).arg(failed.size()));
    }
    if (!found.isEmpty()) {
        counts.append(QStringLiteral("%1 个已在下载文件夹").arg(found.size()));
    }
    text.summary = counts.join(QStringLiteral("，"));

    // Failures take one line each, up to three. For example, 5 failures give three lines, then "另有
    // 2 个失败".
    QStringList lines = failed.mid(0, kNamesShown);
    if (failed.size() > kNamesShown) {
        lines.append(QStringLiteral("另有 %1 个失败").arg(failed.size() - kNamesShown));
    }
    if (!done.isEmpty()) {
        // Plain names when nothing else is listed; else each list says what it is.
        const bool alone = failed.isEmpty() && found.isEmpty();
        lines.append(alone ? NameList(done) : QStringLiteral("已完成：") + NameList(done));
    }
    if (!found.isEmpty()) {
        lines.append(QStringLiteral("已在下载文件夹：") + NameList(found));
    }
    text.body = lines.join('\n');
    return text;
}

}  // namespace djfetch
