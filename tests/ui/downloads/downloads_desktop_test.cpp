// What the downloads window tells the desktop, through a fake of the desktop services: the end
// of each download (and whether anyone was looking), the overall progress, the files to show,
// a notice's action, a finished row played from disk, and completed rows leaving the window as
// files (dragged or copied) for a file manager or DJ software.

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMimeData>
#include <QTableView>
#include <QUrl>
#include <QtTest>
#include <memory>
#include <string>

#include "demo_site.h"
#include "demo_window.h"
#include "engine/download_engine.h"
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
constexpr int kLongWaitMs = 30000;

std::string MediaTarget(int64_t id) {
    return "/djmusic/" + demo::MediaPathOfSong(id) + ".mp4";
}

}  // namespace

class DownloadsDesktopTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<FakeDesktopServices> desktop_;
    std::unique_ptr<DemoWindow> demo_;

    DownloadsWindow& Downloads() { return demo_->Window().Downloads(); }
    DownloadsModel& Model() { return Downloads().Model(); }

    // Downloads the rows `first` to `last` in one action.
    void DownloadRows(int first, int last) {
        auto* list = demo_->Find<TrackListView>("trackList");
        list->setFocus();
        list->setCurrentIndex(list->model()->index(first, 0));
        for (int row = first; row < last; ++row) {
            QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
        }
        QTest::keyClick(list, Qt::Key_Menu);
    }

    // Another program's window takes the focus, as when the user switches away.
    void LookAway(QWidget& other) {
        other.show();
        other.activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == &other);
    }

private slots:
    void init() {
        desktop_ = std::make_unique<FakeDesktopServices>();
        demo_ = std::make_unique<DemoWindow>(WindowEvents{}, desktop_.get());
        QVERIFY(demo_->Ok());
        QVERIFY(QTest::qWaitForWindowExposed(&demo_->Window()));
        QVERIFY(demo_->ShowCategory(kSmallCategory));
    }

    void cleanup() {
        demo_.reset();
        desktop_.reset();
    }

    void anEndingWhileTheUserLooksElsewhereIsTold() {
        QWidget elsewhere;
        LookAway(elsewhere);
        DownloadRows(0, 0);

        QTRY_COMPARE_WITH_TIMEOUT(desktop_->endings.size(), 1, kLongWaitMs);
        const FakeDesktopServices::Ending ending = desktop_->endings.front();
        QCOMPARE(ending.name, demo_->Window().TrackList().Cell(0, 0));
        QVERIFY(ending.ok);
        QVERIFY(!ending.windowAttended);
    }

    void anEndingInFrontOfTheUserIsMarkedAttended() {
        QVERIFY(QApplication::activeWindow() == &demo_->Window());
        DownloadRows(0, 0);
        QTRY_COMPARE_WITH_TIMEOUT(desktop_->endings.size(), 1, kLongWaitMs);
        QVERIFY(desktop_->endings.front().windowAttended);
    }

    void aFailureCarriesItsReasonAndACancelIsNotTold() {
        const std::vector<demo::DemoTrack> tracks = demo::CategoryTracks(kSmallCategory);
        demo::Fault missing;
        missing.status = 404;
        demo_->Site().SetFault(MediaTarget(tracks[0].id), missing);
        auto gate = std::make_shared<demo::Gate>();
        demo::Fault hold;
        hold.holdAfterBytes = 0;
        hold.gate = gate;
        demo_->Site().SetFault(MediaTarget(tracks[1].id), hold);

        DownloadRows(0, 1);
        QTRY_COMPARE_WITH_TIMEOUT(desktop_->endings.size(), 1, kLongWaitMs);
        QVERIFY(!desktop_->endings.front().ok);
        QCOMPARE(desktop_->endings.front().reason, QString("服务器拒绝 404"));

        QTRY_COMPARE_WITH_TIMEOUT(Model().rowCount(), 2, kLongWaitMs);
        QVERIFY(CancelJob(demo_->State().downloadEngine, Model().JobAt(1)));
        QTRY_COMPARE_WITH_TIMEOUT(Model().Row(1).state, JobState::kFailed, kLongWaitMs);
        QTest::qWait(3 * DownloadsWindow::kTickMs);  // ticks that would tell of the cancel
        QCOMPARE(desktop_->endings.size(), 1);
        gate->Open();
    }

    // The desktop services come after the window's first frame: downloads that ended before
    // are told once they are there, a failure with its reason.
    void anEndingBeforeTheDesktopExistsIsToldOnceItDoes() {
        demo_ = std::make_unique<DemoWindow>();  // no desktop yet
        QVERIFY(demo_->Ok());
        QVERIFY(demo_->ShowCategory(kSmallCategory));
        const std::vector<demo::DemoTrack> tracks = demo::CategoryTracks(kSmallCategory);
        demo::Fault missing;
        missing.status = 404;
        demo_->Site().SetFault(MediaTarget(tracks[1].id), missing);

        DownloadRows(0, 1);
        // The rows show the ends once the window has taken them from the engine.
        QTRY_VERIFY_WITH_TIMEOUT(Model().rowCount() == 2 &&
                                     Model().Row(0).state == JobState::kComplete &&
                                     Model().Row(1).state == JobState::kFailed,
                                 kLongWaitMs);
        QVERIFY(desktop_->endings.isEmpty());

        demo_->Window().SetDesktop(*desktop_);
        QCOMPARE(desktop_->endings.size(), 2);
        // They are told in the order the downloads ended, which the 404 may win.
        const bool failureFirst = !desktop_->endings[0].ok;
        const FakeDesktopServices::Ending& success = desktop_->endings[failureFirst ? 1 : 0];
        const FakeDesktopServices::Ending& failure = desktop_->endings[failureFirst ? 0 : 1];
        QVERIFY(success.ok);
        QCOMPARE(success.name, demo_->Window().TrackList().Cell(0, 0));
        QVERIFY(!failure.ok);
        QCOMPARE(failure.name, demo_->Window().TrackList().Cell(1, 0));
        QCOMPARE(failure.reason, QString("服务器拒绝 404"));
        QVERIFY(!desktop_->progress.isEmpty());
        QTest::qWait(3 * DownloadsWindow::kTickMs);  // ticks that would tell them twice
        QCOMPARE(desktop_->endings.size(), 2);
    }

    void theLauncherFollowsTheBatchAndClearsAfter() {
        const std::vector<demo::DemoTrack> tracks = demo::CategoryTracks(kSmallCategory);
        auto gate = std::make_shared<demo::Gate>();
        demo::Fault hold;
        hold.holdAfterBytes = 0;
        hold.gate = gate;
        for (const int row : {0, 1}) {
            demo_->Site().SetFault(MediaTarget(tracks[static_cast<size_t>(row)].id), hold);
        }

        DownloadRows(0, 1);
        QTRY_VERIFY_WITH_TIMEOUT(
            !desktop_->progress.isEmpty() && desktop_->progress.back().unfinished == 2,
            kLongWaitMs);
        gate->Open();
        QTRY_VERIFY_WITH_TIMEOUT(desktop_->progress.back().unfinished == 0, kLongWaitMs);
        QCOMPARE(desktop_->progress.back().progress, 0.0);
    }

    void aNoticesActionBringsUpTheDownloads() {
        QVERIFY(!Downloads().isVisible());
        desktop_->ClickNotice();
        QVERIFY(Downloads().isVisible());
    }

    void openFolderShowsTheFileAndReturnPlaysIt() {
        DownloadRows(0, 0);
        QTRY_COMPARE_WITH_TIMEOUT(Model().rowCount(), 1, kLongWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(Model().Row(0).state, JobState::kComplete, kLongWaitMs);
        const QString file = QString::fromStdString(
            Gb18030ToUtf8(GetJobInfo(demo_->State().downloadEngine, Model().JobAt(0)).savePath));

        Downloads().ShowRow(0, /*activate=*/true);
        Downloads().activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == &Downloads());
        auto* view = FindControl<QTableView>(Downloads(), "downloadsView");
        QTest::keyClick(view, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(desktop_->shownFiles.size(), 1);
        QCOMPARE(desktop_->shownFiles.front(), QStringList{file});

        QTest::keyClick(view, Qt::Key_Return);
        auto* player = demo_->Find<PlayerWidget>("player");
        QCOMPARE(player->Source(), QUrl::fromLocalFile(file));
    }

    // A failed row and two completed ones selected: the drag and Ctrl+C offer the two files;
    // the failed row alone offers nothing and leaves the clipboard as it was.
    void completedRowsLeaveAsTheirFiles() {
        const std::vector<demo::DemoTrack> tracks = demo::CategoryTracks(kSmallCategory);
        demo::Fault missing;
        missing.status = 404;
        demo_->Site().SetFault(MediaTarget(tracks[0].id), missing);  // a plain ASCII path
        DownloadRows(0, 2);
        QTRY_COMPARE_WITH_TIMEOUT(Model().rowCount(), 3, kLongWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(Model().Row(0).state == JobState::kFailed &&
                                     Model().Row(1).state == JobState::kComplete &&
                                     Model().Row(2).state == JobState::kComplete,
                                 kLongWaitMs);
        const QList<QUrl> files{QUrl::fromLocalFile(Model().FileOf(1)),
                                QUrl::fromLocalFile(Model().FileOf(2))};

        Downloads().ShowRow(0, /*activate=*/true);
        Downloads().activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == &Downloads());
        auto* view = FindControl<QTableView>(Downloads(), "downloadsView");
        view->setFocus();
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        // What a drag carries: the selected cells that may be dragged.
        QModelIndexList draggable;
        for (const QModelIndex& index : view->selectionModel()->selectedIndexes()) {
            if (Model().flags(index).testFlag(Qt::ItemIsDragEnabled)) {
                draggable.append(index);
            }
        }
        QCOMPARE(draggable.size(), 2 * DownloadsModel::kColumnCount);
        const std::unique_ptr<QMimeData> dragged(Model().mimeData(draggable));
        QVERIFY(dragged != nullptr);
        QVERIFY(dragged->hasFormat("text/uri-list"));
        QCOMPARE(dragged->urls(), files);

        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        const QMimeData* copied = QApplication::clipboard()->mimeData();
        QCOMPARE(copied->urls(), files);
        QCOMPARE(copied->text(), files[0].toLocalFile() + "\n" + files[1].toLocalFile());

        QApplication::clipboard()->setText("before");
        view->selectionModel()->setCurrentIndex(
            Model().index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QVERIFY(Model().mimeData(view->selectionModel()->selectedIndexes()) == nullptr);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QString("before"));
    }
};

}  // namespace djfetch

DJFETCH_UI_TEST_MAIN(djfetch::DownloadsDesktopTest)
#include "downloads_desktop_test.moc"
