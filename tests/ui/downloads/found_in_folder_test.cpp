// Tracks a batch found in the download folder, in the downloads window: their rows read
// 已在下载文件夹, the summary and the desktop's notice count them apart, and open-folder, drag,
// copy and play take the file that was there.

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QTableView>
#include <QUrl>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "demo_site.h"
#include "demo_window.h"
#include "download/track_in_folder.h"
#include "fake_desktop_services.h"
#include "text/charset.h"
#include "ui/downloads/downloads_model.h"
#include "ui/downloads/downloads_window.h"
#include "ui/main_window/player_widget.h"
#include "ui/main_window/track_list_model.h"
#include "ui/main_window/track_list_view.h"
#include "ui_test_main.h"

namespace djfetch {

namespace {

constexpr int kSmallCategory = 9;  // 交谊舞曲: 45 tracks
// Upper bound for waits on the engine and the demo site.
constexpr int kLongWaitMs = 30000;

}  // namespace

class FoundInFolderTest : public QObject {
    Q_OBJECT

private:
    // Records the desktop calls the window makes (notices in `endings`, revealed files in
    // `shownFiles`). It is handed to the demo window by pointer, which is why cleanup resets demo_
    // first.
    std::unique_ptr<FakeDesktopServices> desktop_;
    std::unique_ptr<DemoWindow> demo_;
    std::vector<demo::DemoTrack> tracks_;  // the category's first three with plain media names

    DownloadsWindow& Downloads() { return demo_->Window().Downloads(); }
    DownloadsModel& Model() { return Downloads().Model(); }

    // Returns the track's position in the category listing, which the tests use as its row in the
    // track list, or -1 if the track is absent.
    int RowOf(const demo::DemoTrack& track) {
        const std::vector<demo::DemoTrack> all = demo::CategoryTracks(kSmallCategory);
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i].id == track.id) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    // Selects the rows of `tracks_` and downloads them in one action.
    void DownloadTracks() {
        auto* list = demo_->Find<TrackListView>("trackList");
        list->setFocus();
        list->clearSelection();
        for (const demo::DemoTrack& track : tracks_) {
            // Selects through the selection model so every chosen row is added. Setting the
            // current index with NoUpdate keeps that selection, and Menu then downloads all of
            // them in one action.
            list->selectionModel()->select(list->model()->index(RowOf(track), 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        list->selectionModel()->setCurrentIndex(list->model()->index(RowOf(tracks_[0]), 0),
                                                QItemSelectionModel::NoUpdate);
        QTest::keyClick(list, Qt::Key_Menu);
    }

    std::filesystem::path Kept(const std::string& name) {
        const std::filesystem::path path = demo_->DownloadFolder() / name;
        // Writes the 4-byte "kept" into the download folder to stand for a file the user already
        // has; the size check at the end looks for those 4 bytes.
        std::ofstream(path, std::ios::binary) << "kept";
        return path;
    }

private slots:
    void init() {
        desktop_ = std::make_unique<FakeDesktopServices>();
        demo_ = std::make_unique<DemoWindow>(WindowEvents{}, desktop_.get());
        QVERIFY(demo_->Ok());
        QVERIFY(QTest::qWaitForWindowExposed(&demo_->Window()));
        QVERIFY(demo_->ShowCategory(kSmallCategory));
        tracks_.clear();
        for (const demo::DemoTrack& track : demo::CategoryTracks(kSmallCategory)) {
            // Uses the same ASCII rule as the other test, excluding ids with remainder 2 modulo 4;
            // only the first three such tracks are kept.
            if (track.id % 4 != 2 && tracks_.size() < 3) {
                tracks_.push_back(track);
            }
        }
        QCOMPARE(tracks_.size(), size_t{3});
    }

    void cleanup() {
        demo_.reset();
        desktop_.reset();
    }

    void aBatchListsWhatWasThereAndCountsItApart() {
        const std::string path1 = demo::MediaPathOfSong(tracks_[1].id);
        // Track 0's file is named by TrackFileName from its GBK name, and track 1's by the last
        // segment of its media path plus .mp4. Both forms count as found, while track 2 has no
        // file and is really downloaded.
        const QList<QUrl> there{
            QUrl::fromLocalFile(QString::fromStdString(
                Kept(TrackFileName(Utf8ToGbk(tracks_[0].name), ".mp4")).string())),
            QUrl::fromLocalFile(QString::fromStdString(
                Kept(path1.substr(path1.rfind('/') + 1) + ".mp4").string()))};
        // An unrelated window stays active during the batch, and under that condition the desktop
        // receives a notice for each download.
        QWidget elsewhere;  // looked away: the desktop is told
        elsewhere.show();
        elsewhere.activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == &elsewhere);

        DownloadTracks();

        QTRY_COMPARE_WITH_TIMEOUT(Model().rowCount(), 3, kLongWaitMs);
        // Row 2 is the only real transfer, so its completion means the batch has finished.
        QTRY_COMPARE_WITH_TIMEOUT(Model().Row(2).state, JobState::kComplete, kLongWaitMs);
        QVERIFY(Downloads().isVisible());  // came up by itself to show what was left out
        for (const int row : {0, 1}) {
            QCOMPARE(Model().index(row, DownloadsModel::kStatus).data().toString(),
                     QString("已在下载文件夹"));
            // For a found row, FileOf gives the file that was already there, not a new download
            // path.
            QCOMPARE(QUrl::fromLocalFile(Model().FileOf(row)), there[row]);
        }
        QCOMPARE(Model().index(2, DownloadsModel::kStatus).data().toString(), QString("下载完成"));
        QTRY_COMPARE(FindControl<QLabel>(Downloads(), "downloadsSummary")->text(),
                     QString("正在下载 0 · 等待 0 · 失败 0 · 已完成 1 · 已在下载文件夹 2"));

        // Expects three notices, all successful, with exactly the two found tracks flagged.
        QTRY_COMPARE_WITH_TIMEOUT(desktop_->endings.size(), 3, kLongWaitMs);
        int found = 0;
        for (const FakeDesktopServices::Ending& ending : desktop_->endings) {
            QVERIFY(ending.ok);
            found += ending.foundInFolder ? 1 : 0;
        }
        QCOMPARE(found, 2);

        // Open-folder, copy, drag and play take the files that were there.
        Downloads().ShowRow(0, /*activate=*/true);
        Downloads().activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == &Downloads());
        auto* view = FindControl<QTableView>(Downloads(), "downloadsView");
        view->setFocus();
        // Selects both found rows, so Ctrl+O reveals both files in one call and Ctrl+C copies both
        // URLs.
        view->selectionModel()->select(
            QItemSelection(Model().index(0, 0), Model().index(1, 0)),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QTest::keyClick(view, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(desktop_->shownFiles.size(), 1);
        QCOMPARE(desktop_->shownFiles.front(),
                 QStringList({there[0].toLocalFile(), there[1].toLocalFile()}));
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->mimeData()->urls(), there);
        QVERIFY(Model().flags(Model().index(0, 0)).testFlag(Qt::ItemIsDragEnabled));
        const std::unique_ptr<QMimeData> dragged(
            Model().mimeData({Model().index(0, 0), Model().index(1, 0)}));
        QVERIFY(dragged != nullptr);
        QCOMPARE(dragged->urls(), there);
        // Makes row 1 current on its own, and Return plays it from the existing file.
        view->selectionModel()->setCurrentIndex(
            Model().index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(demo_->Find<PlayerWidget>("player")->Source(), there[1]);
        // The files stay as the user had them.
        for (const QUrl& file : there) {
            // Each file still holds its 4 bytes, so nothing was written over them.
            QCOMPARE(QFileInfo(file.toLocalFile()).size(), qint64{4});
        }
    }
};

}  // namespace djfetch

DJFETCH_UI_TEST_MAIN(djfetch::FoundInFolderTest)
#include "found_in_folder_test.moc"
