/*
 * Shows a list of file paths in the file manager by grouping them by folder and making one
 * asynchronous ShowItems call per folder. Show does the grouping and ShowInFolder makes each call.
 * The opener given at construction is the fallback for every failure path: no bus, no file left to
 * select, or an error reply. Nothing is returned; success is silent.
 */
#include "ui/desktop/file_shower.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QList>
#include <QPair>

namespace djfetch {

FileShower::FileShower(const QDBusConnection& bus, FolderOpener openFolder)
    : bus_(bus), openFolder_(std::move(openFolder)) {}

void FileShower::Show(const QStringList& paths) {
    // Folders in the order their first file came, each with its files.
    QList<QPair<QString, QStringList>> folders;
    // A linear search keeps folders in first-seen order. For example, /a/x, /b/y, /a/z give [/a:
    // x, z] and [/b: y], so there are two calls.
    for (const QString& path : paths) {
        const QFileInfo file(path);
        const QString folder = file.absolutePath();
        auto found = std::find_if(folders.begin(), folders.end(),
                                  [&](const auto& entry) { return entry.first == folder; });
        if (found == folders.end()) {
            folders.append({folder, {}});
            found = std::prev(folders.end());
        }
        // A file removed since can't be selected; its folder still opens.
        if (file.exists() && !found->second.contains(file.absoluteFilePath())) {
            // The same file listed twice is selected once.
            found->second.append(file.absoluteFilePath());
        }
    }
    for (const auto& [folder, files] : folders) {
        ShowInFolder(folder, files);
    }
}

void FileShower::ShowInFolder(const QString& folder, const QStringList& files) {
    const QUrl folderUrl = QUrl::fromLocalFile(folder);
    // A folder whose files have all gone, or a missing bus, opens the folder at once through the
    // opener.
    if (files.isEmpty() || !bus_.isConnected()) {
        openFolder_(folderUrl);
        return;
    }
    QStringList uris;
    for (const QString& file : files) {
        // ShowItems takes URIs as strings, so they are percent-encoded.
        uris.append(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded));
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // No startup id: the file manager raises its window without one.
    call << uris << QString();
    // The watcher is a child of this FileShower, so it is deleted with it. The connect's context
    // object keeps the lambda from running after the FileShower is gone.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, folderUrl](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                // Only an error reply, such as no service owning the name, falls back to the
                // folder; a success needs nothing more.
                if (w->isError()) {
                    openFolder_(folderUrl);
                }
            });
}

}  // namespace djfetch
