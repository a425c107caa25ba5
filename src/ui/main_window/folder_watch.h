#pragma once
// Tells when the download folder changes (a file added, deleted or renamed, by a download or in
// a file manager), at most once per interval, so that the track list's marks follow the folder.

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

namespace djfetch {

class FolderWatch : public QObject {
    Q_OBJECT

public:
    // A burst of changes (a batch renaming its part files) is told once, this long after its
    // first change: well within a second, and a few readings a second at most.
    static constexpr int kQuietMs = 200;

    // `folder` in the file system's form; it need not exist yet.
    explicit FolderWatch(QString folder, QObject* parent = nullptr);

    // Watches from now on.
    void Start();

signals:
    void Changed();

private:
    void Follow(const QString& changed);
    // Watches the folder, or its parent while the folder is missing (to see it come).
    void Watch();

    QString folder_;
    QString parent_;
    QFileSystemWatcher watcher_;
    QTimer quiet_;
};

}  // namespace djfetch
