/*
 * Watches the download folder itself or, while it is missing, its parent, and folds each burst of
 * change notices into one Changed signal kQuietMs after the first. Nothing is watched until Start
 * is called.
 */
#include "ui/main_window/folder_watch.h"

#include <QFileInfo>

namespace djfetch {

FolderWatch::FolderWatch(QString folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), parent_(QFileInfo(folder_).absolutePath()) {
    quiet_.setSingleShot(true);
    quiet_.setInterval(kQuietMs);
    connect(&quiet_, &QTimer::timeout, this, &FolderWatch::Changed);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &FolderWatch::Follow);
}

void FolderWatch::Start() {
    Watch();
}

void FolderWatch::Follow(const QString&) {
    Watch();
    // Not restarted while running, so a steady stream of changes still yields a signal every 200
    // ms instead of postponing it.
    if (!quiet_.isActive()) {
        quiet_.start();
    }
}

void FolderWatch::Watch() {
    const bool exists = QFileInfo(folder_).isDir();
    const QStringList watched = watcher_.directories();
    if (exists && !watched.contains(folder_)) {
        watcher_.addPath(folder_);
    }
    // A folder that was deleted is no longer watched; its parent sees it come back.
    if (!exists && !watched.contains(parent_) && QFileInfo(parent_).isDir()) {
        watcher_.addPath(parent_);
    } else if (exists && watched.contains(parent_)) {
        watcher_.removePath(parent_);
    }
}

}  // namespace djfetch
