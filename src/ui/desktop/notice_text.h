#pragma once
// The wording of a download notice: one ending, or several gathered into one notice with the
// failures and their reasons first, since those are what the user has to act on.

#include <QList>
#include <QString>

namespace djfetch {

struct DownloadEnding {
    QString name;
    bool ok = true;
    QString reason;  // why it failed; empty when ok
};

struct NoticeText {
    QString summary;
    QString body;  // plain text, lines separated by '\n'
    bool anyFailed = false;
};

// endings must not be empty.
NoticeText ComposeNotice(const QList<DownloadEnding>& endings);

}  // namespace djfetch
