#pragma once
// The wording of a download notice: one ending, or several gathered into one notice with the
// failures and their reasons first, since those are what the user has to act on, and the tracks
// found in the download folder (not downloaded again) last.

#include <QList>
#include <QString>

namespace djfetch {

struct DownloadEnding {
    QString name;
    bool ok = true;
    QString reason;              // why it failed; empty when ok
    bool foundInFolder = false;  // ok, but not downloaded: the file was in the folder already
};

struct NoticeText {
    QString summary;
    QString body;  // plain text, lines separated by '\n'
    bool anyFailed = false;
};

// endings must not be empty.
NoticeText ComposeNotice(const QList<DownloadEnding>& endings);

}  // namespace djfetch
