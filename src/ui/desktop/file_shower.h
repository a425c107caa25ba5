#pragma once
// Shows files in the file manager through org.freedesktop.FileManager1.ShowItems, one call
// per folder with all of its files so each folder opens once with them selected. The call is
// asynchronous, since a file manager may take seconds to start; on an error, or with no file
// manager or no bus, the folder is opened instead.

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace djfetch {

class FileShower : public QObject {
    Q_OBJECT

public:
    using FolderOpener = std::function<void(const QUrl& folder)>;

    FileShower(const QDBusConnection& bus, FolderOpener openFolder);

    void Show(const QStringList& paths);

private:
    void ShowInFolder(const QString& folder, const QStringList& files);

    QDBusConnection bus_;
    FolderOpener openFolder_;
};

}  // namespace djfetch
