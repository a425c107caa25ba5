// The track list's marks on the real window: a row whose track is in the download folder shows a
// tick and reads 已下载 to a screen reader, and the marks follow the folder while the window is
// open, also when the folder itself is made only after the start.

#include <QAccessible>
#include <QTableView>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "demo_site.h"
#include "demo_window.h"
#include "download/track_in_folder.h"
#include "text/charset.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/track_list_model.h"
#include "ui/skin/plain_name.h"
#include "ui_test_main.h"

namespace djfetch {

namespace {

constexpr int kCategory = 2;
// Long enough for a loaded machine; the folder's changes show well within a second.
constexpr int kFollowTimeoutMs = 10000;

std::filesystem::path NamedFileOf(const demo::DemoTrack& track) {
    return TrackFileName(Utf8ToGbk(track.name), ".mp4");
}

void Touch(const std::filesystem::path& path) {
    std::ofstream(path, std::ios::binary) << "kept";
}

}  // namespace

class TrackMarksTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<DemoWindow> demo_;
    std::vector<demo::DemoTrack> tracks_ = demo::CategoryTracks(kCategory);

    TrackListModel& Model() { return demo_->Window().TrackList(); }

    QAccessibleInterface* Cell(int row) {
        QAccessibleInterface* list =
            QAccessible::queryAccessibleInterface(demo_->Find<QTableView>("trackList"));
        return list != nullptr && list->tableInterface() != nullptr
                   ? list->tableInterface()->cellAt(row, 0)
                   : nullptr;
    }

    QString Shown(int row) {
        return PlainName(QString::fromStdString(tracks_[static_cast<size_t>(row)].name));
    }

private slots:
    void cleanup() { demo_.reset(); }

    void aMarkedRowShowsATickAndReadsDownloaded() {
        demo_ = std::make_unique<DemoWindow>();
        QVERIFY(demo_->Ok());
        QVERIFY(tracks_.size() >= 3);
        Touch(demo_->DownloadFolder() / NamedFileOf(tracks_[1]));
        QVERIFY(demo_->ShowCategory(kCategory));

        QTRY_VERIFY(Model().Marked(1));
        const QModelIndex marked = Model().index(1, 0);
        QVERIFY(!marked.data(Qt::DecorationRole).value<QPixmap>().isNull());
        QCOMPARE(marked.data(Qt::DisplayRole).toString(), Shown(1));
        QAccessibleInterface* cell = Cell(1);
        QVERIFY(cell != nullptr);
        QCOMPARE(cell->text(QAccessible::Name), Shown(1) + "，已下载");
        QCOMPARE(marked.data(Qt::ToolTipRole).toString(), Shown(1) + "（已下载）");

        for (const int row : {0, 2}) {
            QVERIFY(!Model().Marked(row));
            QVERIFY(Model().index(row, 0).data(Qt::DecorationRole).isNull());
            QCOMPARE(Cell(row)->text(QAccessible::Name), Shown(row));
        }
    }

    void theMarksFollowTheFolder() {
        demo_ = std::make_unique<DemoWindow>();
        QVERIFY(demo_->Ok());
        Touch(demo_->DownloadFolder() / NamedFileOf(tracks_[0]));
        QVERIFY(demo_->ShowCategory(kCategory));
        QTRY_VERIFY(Model().Marked(0));

        // Added and deleted as in a file manager.
        Touch(demo_->DownloadFolder() / NamedFileOf(tracks_[2]));
        std::filesystem::remove(demo_->DownloadFolder() / NamedFileOf(tracks_[0]));
        QTRY_VERIFY_WITH_TIMEOUT(Model().Marked(2) && !Model().Marked(0), kFollowTimeoutMs);

        // Renamed away (a hidden name is no track's file) and back.
        const auto hidden = demo_->DownloadFolder() / ".moved";
        std::filesystem::rename(demo_->DownloadFolder() / NamedFileOf(tracks_[2]), hidden);
        QTRY_VERIFY_WITH_TIMEOUT(!Model().Marked(2), kFollowTimeoutMs);
        std::filesystem::rename(hidden, demo_->DownloadFolder() / NamedFileOf(tracks_[2]));
        QTRY_VERIFY_WITH_TIMEOUT(Model().Marked(2), kFollowTimeoutMs);
    }

    // The folder 下载 is made by the first download; a file put there after it came is seen.
    void aFolderMadeAfterTheStartIsFollowed() {
        DemoWorld world;
        QVERIFY(world.Ok());
        const std::filesystem::path folder(Gb18030ToUtf8(world.config.downloadFolder));
        std::filesystem::remove(folder);
        AppState state;
        InitGlobals(state);
        {
            MainWindow window(state, world.config);
            bool started = false;
            connect(&window, &MainWindow::Started, &window, [&] { started = true; });
            window.Open();
            QTRY_VERIFY(started);
            for (const demo::DemoTrack& track : tracks_) {
                const int row = window.AppendRow();
                window.SetCellText(row, 0, Utf8ToGbk(track.name));
                window.SetCellText(
                    row, 1, world.config.siteBaseUrl + "m/" + std::to_string(track.id) + "/");
            }
            std::filesystem::create_directory(folder);
            Touch(folder / NamedFileOf(tracks_[1]));
            QTRY_VERIFY_WITH_TIMEOUT(window.TrackList().Marked(1), kFollowTimeoutMs);
            QVERIFY(!window.TrackList().Marked(0));
        }
        ReleaseGlobals(state);
    }
};

}  // namespace djfetch

DJFETCH_UI_TEST_MAIN(djfetch::TrackMarksTest)
#include "track_marks_test.moc"
