// Showing files over a private session bus with a fake file manager: one call per folder with
// every file of it, URIs encoded as file managers read them, and the folder opened instead
// when no file manager answers.

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "desktop/fake_file_manager.h"
#include "desktop/private_bus.h"
#include "ui/desktop/file_shower.h"
#include "ui_test_main.h"

using namespace djfetch;

namespace {

// Records the folders the fallback opened, and says so as a signal a test can wait on.
class OpenedFolders : public QObject {
    Q_OBJECT

public:
    FileShower::FolderOpener Opener() {
        return [this](const QUrl& folder) {
            folders.append(folder);
            emit Opened();
        };
    }
    QList<QUrl> folders;

signals:
    void Opened();
};

bool Touch(const QString& path) {
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly);
}

}  // namespace

class FileShowerTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(files_.isValid());
        // A space, a '#' (a fragment in a URI unless encoded) and Chinese in the names.
        folderA_ = files_.filePath("下载 #1");
        folderB_ = files_.filePath("other");
        for (const QString& path :
             {folderA_ + "/舞曲 A.mp3", folderA_ + "/b#2.mp3", folderB_ + "/c.mp3"}) {
            QVERIFY(Touch(path));
        }
    }

    void OneCallPerFolderWithAllItsFiles() {
        PrivateBus bus;
        QVERIFY(bus.Started());
        FakeFileManager fileManager;
        QVERIFY(fileManager.Register(bus.Connect("fakes")));
        OpenedFolders opened;
        FileShower shower(bus.Connect("app"), opened.Opener());
        QSignalSpy shown(&fileManager, &FakeFileManager::Shown);

        shower.Show({folderA_ + "/舞曲 A.mp3", folderB_ + "/c.mp3", folderA_ + "/b#2.mp3",
                     folderA_ + "/舞曲 A.mp3"});
        QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 2, 10000);

        const QString a = QUrl::fromLocalFile(folderA_).toString(QUrl::FullyEncoded);
        QVERIFY(a.endsWith("/%E4%B8%8B%E8%BD%BD%20%231"));
        QCOMPARE(fileManager.shownUris.value(0),
                 QStringList({a + "/%E8%88%9E%E6%9B%B2%20A.mp3", a + "/b%232.mp3"}));
        QCOMPARE(fileManager.shownUris.value(1),
                 QStringList({QUrl::fromLocalFile(folderB_).toString() + "/c.mp3"}));
        for (const QString& uri : fileManager.shownUris.value(0)) {
            QVERIFY(QUrl(uri).isLocalFile());
            QVERIFY(QFileInfo::exists(QUrl(uri).toLocalFile()));
        }
        QVERIFY(opened.folders.isEmpty());
    }

    void WithoutAFileManagerTheFolderOpens() {
        PrivateBus bus;
        QVERIFY(bus.Started());
        OpenedFolders opened;
        QSignalSpy openedSpy(&opened, &OpenedFolders::Opened);
        FileShower shower(bus.Connect("app"), opened.Opener());

        shower.Show({folderA_ + "/舞曲 A.mp3", folderA_ + "/b#2.mp3"});
        // Asynchronous: the error comes back later, never while Show runs.
        QCOMPARE(openedSpy.count(), 0);
        QVERIFY(openedSpy.wait(10000));
        QCOMPARE(opened.folders, QList<QUrl>({QUrl::fromLocalFile(folderA_)}));
    }

    void AFileRemovedSinceOpensItsFolder() {
        PrivateBus bus;
        QVERIFY(bus.Started());
        FakeFileManager fileManager;
        QVERIFY(fileManager.Register(bus.Connect("fakes")));
        OpenedFolders opened;
        FileShower shower(bus.Connect("app"), opened.Opener());

        shower.Show({folderB_ + "/gone.mp3"});
        QCOMPARE(opened.folders, QList<QUrl>({QUrl::fromLocalFile(folderB_)}));
    }

private:
    QTemporaryDir files_;
    QString folderA_;
    QString folderB_;
};

DJFETCH_UI_TEST_MAIN(FileShowerTest)
#include "file_shower_test.moc"
