// The downloads window on the real window and the demo site: several tracks downloaded in one
// action, every download's row and outcome, the row actions, when the window opens, and the
// question before a close cancels unfinished downloads.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "demo_site.h"
#include "demo_window.h"
#include "download/download_records.h"
#include "engine/download_engine.h"
#include "http/web_request.h"
#include "ui/downloads/downloads_model.h"
#include "ui/downloads/downloads_window.h"
#include "ui/main_window/track_list_model.h"
#include "ui/main_window/track_list_view.h"
#include "ui_test_main.h"

namespace djfetch {

namespace {

constexpr int kSmallCategory = 9;  // 交谊舞曲: 45 tracks
// Upper bound for each wait on the engine and the demo site; the run that queues the whole
// category waits twice this.
constexpr int kLongWaitMs = 30000;

// Media paths that are plain ASCII can be held by path; the others carry Chinese folders.
bool AsciiMedia(int64_t id) {
    // Ids leaving remainder 2 modulo 4 count as non-ASCII media and are never held by path: ids 5,
    // 7 and 8 pass, id 6 does not.
    return id % 4 != 2;
}

std::string MediaTarget(int64_t id) {
    // Builds the media host's request target for a song: its demo media path under /djmusic/ plus
    // .mp4. SetFault matches this key, and MediaHostSaw compares recorded targets against it.
    return "/djmusic/" + demo::MediaPathOfSong(id) + ".mp4";
}

}  // namespace

// Each slot gets a fresh DemoWindow from init, and cleanup drops it, so faults, recorded requests
// and downloads never carry over from one test to the next.
class DownloadsWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<DemoWindow> demo_;

    template <typename Widget>
    Widget* Find(const char* name) {
        return demo_->Find<Widget>(name);
    }
    DownloadsWindow& Downloads() { return demo_->Window().Downloads(); }
    DownloadsModel& Model() { return Downloads().Model(); }
    // Looks the table up by object name inside the downloads window rather than through Find on
    // the main window.
    QTableView* DownloadsView() { return FindControl<QTableView>(Downloads(), "downloadsView"); }
    AppState& State() { return demo_->State(); }

    QString StatusOfRow(int row) {
        return Model().index(row, DownloadsModel::kStatus).data().toString();
    }
    // Counts over the rows that exist right now, so a target is only reached after the rows
    // appear; callers wrap it in QTRY so it is polled until then.
    int RowsWithStatus(const QString& status) {
        int count = 0;
        for (int row = 0; row < Model().rowCount(); ++row) {
            count += StatusOfRow(row) == status ? 1 : 0;
        }
        return count;
    }

    // Holds the media of every ASCII-path track of `category` until the gate opens.
    std::shared_ptr<demo::Gate> HoldCategoryMedia(int category) {
        // One gate is shared by every hold, so a single Open releases all held transfers together.
        // The tests open it at their end so no transfer is still blocked when cleanup destroys the
        // window.
        auto gate = std::make_shared<demo::Gate>();
        for (const demo::DemoTrack& track : demo::CategoryTracks(category)) {
            if (AsciiMedia(track.id)) {
                demo::Fault hold;
                // Zero bytes allowed before the hold keeps each held download unfinished until the
                // gate opens.
                hold.holdAfterBytes = 0;
                hold.gate = gate;
                demo_->Site().SetFault(MediaTarget(track.id), hold);
            }
        }
        return gate;
    }

    // Selects rows `first` to `last` of the track list from the keyboard.
    void SelectRows(int first, int last) {
        auto* list = Find<TrackListView>("trackList");
        list->setFocus();
        // Sets the anchor on `first`, and each Shift+Down extends the selection by one row:
        // SelectRows(0, 2) presses twice and selects rows 0 to 2, while SelectRows(1, 1) presses
        // nothing and selects row 1 alone.
        list->setCurrentIndex(list->model()->index(first, 0));
        for (int row = first; row < last; ++row) {
            QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
        }
    }

    // The window manager gives a window the user brought up the focus; the offscreen platform
    // needs to be asked again once the window is mapped.
    void ActivateDownloads() {
        Downloads().activateWindow();
        // Polls until the downloads window really is active, so key clicks sent afterwards reach
        // it.
        QTRY_VERIFY(QApplication::activeWindow() == &Downloads());
    }

    // Selects rows of the downloads window and leaves the focus there.
    void SelectDownloadRow(int row) {
        QTableView* view = DownloadsView();
        view->setFocus();
        // ClearAndSelect with Rows drops any earlier selection and makes this whole row current,
        // so Delete or the cancel button act on this row only.
        view->selectionModel()->setCurrentIndex(
            Model().index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    bool MediaHostSaw(const std::string& target) {
        for (const demo::RecordedRequest& request : demo_->Site().Requests()) {
            if (request.host == "media" && request.target == target) {
                return true;
            }
        }
        return false;
    }

    // Answers the close prompt once it shows, with `answer`, and keeps its text.
    void AnswerClosePrompt(std::function<void(QMessageBox&)> answer, QString* text) {
        // Polls every 10 ms because the prompt is modal and blocks the call that raises it; the
        // timer still fires inside the dialog's event loop. It must therefore be started before
        // the action that raises the prompt.
        auto* poll = new QTimer(&demo_->Window());
        connect(poll, &QTimer::timeout, poll, [poll, answer, text] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || box->objectName() != "closePromptBox") {
                return;
            }
            // The timer stops and deletes itself before answering, so each call answers one
            // prompt; a later prompt needs a new call.
            poll->stop();
            poll->deleteLater();
            *text = box->text();
            answer(*box);
        });
        poll->start(10);
    }

private slots:
    void init() {
        demo_ = std::make_unique<DemoWindow>();
        QVERIFY(demo_->Ok());
        QVERIFY(QTest::qWaitForWindowExposed(&demo_->Window()));
    }

    void cleanup() { demo_.reset(); }

    // Shift+arrows pick the rows without previewing any; Shift+F10 downloads all three.
    void threeSelectedRowsDownloadInOneAction() {
        QVERIFY(demo_->ShowCategory(kSmallCategory));
        // Drops the requests made while showing the category, so the emptiness check below sees
        // only what selecting caused.
        demo_->Site().ClearRequests();

        SelectRows(0, 2);
        QCOMPARE(demo_->Window().SelectedRows(), (std::vector<int>{0, 1, 2}));
        QVERIFY(demo_->Site().Requests().empty());  // selecting previews nothing
        QTest::keyClick(Find<TrackListView>("trackList"), Qt::Key_F10, Qt::ShiftModifier);

        QTRY_COMPARE_WITH_TIMEOUT(Model().rowCount(), 3, kLongWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(RowsWithStatus("下载完成"), 3, kLongWaitMs);
        for (int row = 0; row < 3; ++row) {
            // Row by row, the download names match the track list's first column, so the rows keep
            // the selection's order.
            QCOMPARE(Model().index(row, DownloadsModel::kName).data().toString(),
                     demo_->Window().TrackList().Cell(row, 0));
            const JobInfo job = GetJobInfo(State().downloadEngine, Model().JobAt(row));
            // Fetches the job's source URL again and compares it byte for byte with the saved
            // file; the save path is held as GB18030 and is converted to UTF-8 so the stream can
            // open it.
            const std::string expected = WebRequest(job.sourceUrl);
            QVERIFY(!expected.empty());
            std::ifstream file(Gb18030ToUtf8(job.savePath), std::ios::binary);
            const std::string saved((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
            QVERIFY(saved == expected);
        }
    }

    // More rows than the engine transfers at once: the rest wait their turn, then complete.
    void selectAllQueuesTheExtraRows() {
        QVERIFY(demo_->ShowCategory(kSmallCategory));
        const auto gate = HoldCategoryMedia(kSmallCategory);
        auto* list = Find<TrackListView>("trackList");
        list->setFocus();
        // Ctrl+A selects every track of the category, and Shift+Return starts them all as one
        // action.
        QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(list, Qt::Key_Return, Qt::ShiftModifier);

        const int rows = static_cast<int>(demo::CategoryTracks(kSmallCategory).size());
        QTRY_COMPARE_WITH_TIMEOUT(static_cast<int>(State().downloads.size()), rows, kLongWaitMs);
        // A waiting row only appears when more jobs exist than the engine runs at once; that holds
        // here because the media is held by the gate.
        QTRY_VERIFY_WITH_TIMEOUT(RowsWithStatus("等待中") > 0, 5000);
        QVERIFY(Downloads().isVisible());  // several at once: the window came up by itself
        gate->Open();
        // Uses twice the usual wait, since the whole category transfers in turns once the gate
        // opens.
        QTRY_COMPARE_WITH_TIMEOUT(RowsWithStatus("下载完成"), rows, kLongWaitMs * 2);
    }

    // A download that fails while the status line follows another still says so in its row.
    void aFailureOutOfSightShowsInItsRow() {
        QVERIFY(demo_->ShowCategory(kSmallCategory));
        const std::vector<demo::DemoTrack> tracks = demo::CategoryTracks(kSmallCategory);
        const auto gate = HoldCategoryMedia(kSmallCategory);
        demo::Fault missing;
        missing.status = 404;
        // Replaces track 0's hold with a 404, so it fails at once while track 1 stays held and
        // keeps running.
        demo_->Site().SetFault(MediaTarget(tracks[0].id), missing);  // instead of its hold
        auto* list = Find<TrackListView>("trackList");

        SelectRows(0, 0);
        // Each track is downloaded in its own action; the status line then follows the later one,
        // as the followedJob check below confirms.
        QTest::keyClick(list, Qt::Key_Menu);
        SelectRows(1, 1);
        QTest::keyClick(list, Qt::Key_Menu);

        QTRY_COMPARE_WITH_TIMEOUT(static_cast<int>(State().downloads.size()), 2, kLongWaitMs);
        const JobId failed = State().downloads[0].jobId;
        QTRY_COMPARE_WITH_TIMEOUT(GetJobInfo(State().downloadEngine, failed).state,
                                  JobState::kFailed, kLongWaitMs);
        // The failed row shows the server's 404 even though the status line follows the other job.
        QTRY_COMPARE_WITH_TIMEOUT(StatusOfRow(0), QString("下载失败：服务器拒绝 404"), 1000);
        QCOMPARE(State().followedJob, State().downloads[1].jobId);
        gate->Open();
    }

    void cancelARunningAndAWaitingRow() {
        QVERIFY(demo_->ShowCategory(kSmallCategory));
        const auto gate = HoldCategoryMedia(kSmallCategory);
        std::vector<int> ascii;
        const std::vector<demo::DemoTrack> tracks = demo::CategoryTracks(kSmallCategory);
        // Takes the first four rows with ASCII media, so all four are held and none can finish
        // early.
        for (int row = 0; row < static_cast<int>(tracks.size()) && ascii.size() < 4; ++row) {
            if (AsciiMedia(tracks[static_cast<size_t>(row)].id)) {
                ascii.push_back(row);
            }
        }
        auto* list = Find<TrackListView>("trackList");
        for (const int row : ascii) {
            SelectRows(row, row);
            QTest::keyClick(list, Qt::Key_Return, Qt::ShiftModifier);
        }
        QTRY_COMPARE_WITH_TIMEOUT(Model().rowCount(), 4, kLongWaitMs);
        // The fourth row must be waiting while the first is connecting, so both a waiting row and
        // a running row exist to cancel.
        QTRY_COMPARE_WITH_TIMEOUT(StatusOfRow(3), QString("等待中"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(StatusOfRow(0), QString("正在连接..."), 5000);

        Downloads().ShowRow(-1, /*activate=*/true);
        ActivateDownloads();
        SelectDownloadRow(3);
        // Delete cancels waiting row 3; then the cancel button cancels running row 0.
        QTest::keyClick(DownloadsView(), Qt::Key_Delete);
        SelectDownloadRow(0);
        QTest::mouseClick(FindControl<QPushButton>(Downloads(), "cancelButton"), Qt::LeftButton);

        QTRY_COMPARE_WITH_TIMEOUT(StatusOfRow(3), QString("已取消"), 1000);
        QTRY_COMPARE_WITH_TIMEOUT(StatusOfRow(0), QString("已取消"), 1000);
        const JobInfo cancelled = GetJobInfo(State().downloadEngine, Model().JobAt(0));
        // Cancelling a running job removes its partial file next to the save path.
        QVERIFY(!std::filesystem::exists(Gb18030ToUtf8(PartFilePath(cancelled.savePath))));
        gate->Open();
        // Only rows 1 and 2 are left to finish once the gate opens.
        QTRY_COMPARE_WITH_TIMEOUT(RowsWithStatus("下载完成"), 2, kLongWaitMs);
        // The waiting one never asked the media host for anything.
        QVERIFY(!MediaHostSaw(MediaTarget(tracks[static_cast<size_t>(ascii[3])].id)));
    }

    void retryAFailedRowOnceTheSiteIsMended() {
        QVERIFY(demo_->ShowCategory(kSmallCategory));
        const demo::DemoTrack track = demo::CategoryTracks(kSmallCategory)[0];
        demo::Fault missing;
        missing.status = 404;
        // The first track's media answers 404 until ClearFaults.
        demo_->Site().SetFault(MediaTarget(track.id), missing);
        SelectRows(0, 0);
        QTest::keyClick(Find<TrackListView>("trackList"), Qt::Key_Menu);
        QTRY_COMPARE_WITH_TIMEOUT(StatusOfRow(0), QString("下载失败：服务器拒绝 404"), kLongWaitMs);

        demo_->Site().ClearFaults();
        Downloads().ShowRow(0, /*activate=*/true);
        ActivateDownloads();
        // Ctrl+R in the view retries the failed row; the row count checked afterwards shows the
        // retry reuses that row.
        QTest::keyClick(DownloadsView(), Qt::Key_R, Qt::ControlModifier);

        QTRY_COMPARE_WITH_TIMEOUT(StatusOfRow(0), QString("下载完成"), kLongWaitMs);
        QCOMPARE(Model().rowCount(), 1);  // the same row, not a new one
    }

    void theWindowOpensOnTheSecondConcurrentDownloadAndOnRequest() {
        QVERIFY(demo_->ShowCategory(kSmallCategory));
        const auto gate = HoldCategoryMedia(kSmallCategory);
        auto* list = Find<TrackListView>("trackList");
        SelectRows(0, 0);
        QTest::keyClick(list, Qt::Key_Menu);
        QTRY_COMPARE_WITH_TIMEOUT(static_cast<int>(State().downloads.size()), 1, kLongWaitMs);
        // One running download alone does not bring the window up.
        QVERIFY(!Downloads().isVisible());

        SelectRows(1, 1);
        QTest::keyClick(list, Qt::Key_Menu);
        // The window comes up only once a second download is running beside the first.
        QTRY_VERIFY_WITH_TIMEOUT(Downloads().isVisible(), kLongWaitMs);
        // It came up by itself: the keys stay with the list the user was working in.
        QVERIFY(QApplication::activeWindow() == &demo_->Window());

        // Closing it only hides it; Ctrl+J and a click on the status line bring it back.
        Downloads().close();
        QVERIFY(!Downloads().isVisible());
        QTest::keyClick(&demo_->Window(), Qt::Key_J, Qt::ControlModifier);
        ActivateDownloads();
        // Escape in the view hides the window, the same as closing it.
        QTest::keyClick(DownloadsView(), Qt::Key_Escape);
        QVERIFY(!Downloads().isVisible());
        QTest::mouseClick(Find<QLabel>("statusLabel"), Qt::LeftButton);
        QVERIFY(Downloads().isVisible());
        gate->Open();
    }

    void closingWithUnfinishedDownloadsAsksFirst() {
        QVERIFY(demo_->ShowCategory(kSmallCategory));
        const auto gate = HoldCategoryMedia(kSmallCategory);
        SelectRows(0, 0);
        QTest::keyClick(Find<TrackListView>("trackList"), Qt::Key_Menu);
        // The download stays unfinished because the gate holds its media; this is what makes
        // closing ask.
        QTRY_COMPARE_WITH_TIMEOUT(CountUnfinishedDownloads(State()), 1, kLongWaitMs);
        MainWindow& window = demo_->Window();

        QString text;
        // The first answer dismisses the prompt with Escape, which leaves the window open. Ctrl+Q
        // then goes through the same close path.
        AnswerClosePrompt([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, &text);
        QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
        // The prompt's text carries the unfinished count, here 1.
        QCOMPARE(text, QString("还有 1 个下载未完成，退出将取消它们。"));
        QVERIFY(window.isVisible());

        AnswerClosePrompt(
            [](QMessageBox& box) {
                // Continuing to download is the default button, so Return chooses it.
                QCOMPARE(box.defaultButton()->text(), QString("继续下载"));
                QTest::keyClick(&box, Qt::Key_Return);  // the default keeps downloading
            },
            &text);
        window.close();
        QVERIFY(window.isVisible());
        // Choosing to continue kept the download running rather than cancelling it.
        QCOMPARE(CountUnfinishedDownloads(State()), 1);

        AnswerClosePrompt(
            [](QMessageBox& box) {
                QTest::mouseClick(FindControl<QPushButton>(box, "closePromptQuit"), Qt::LeftButton);
            },
            &text);
        // With the quit answer queued, the window's close button now goes through and hides the
        // window.
        QTest::mouseClick(FindControl<QAbstractButton>(window, "closeButton"), Qt::LeftButton);
        QVERIFY(!window.isVisible());
        gate->Open();
    }

    void closingWithNothingUnfinishedDoesNotAsk() {
        QVERIFY(demo_->ShowCategory(kSmallCategory));
        SelectRows(0, 0);
        QTest::keyClick(Find<TrackListView>("trackList"), Qt::Key_Menu);
        QTRY_COMPARE_WITH_TIMEOUT(RowsWithStatus("下载完成"), 1, kLongWaitMs);

        // The only download is already complete, so close must go through without a prompt; no
        // answerer is set, so a prompt here would block the test.
        demo_->Window().close();

        QVERIFY(!demo_->Window().isVisible());
    }
};

}  // namespace djfetch

DJFETCH_UI_TEST_MAIN(djfetch::DownloadsWindowTest)
#include "downloads_window_test.moc"
