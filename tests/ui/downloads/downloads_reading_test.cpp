// The downloads window as a user reads it, on the real window and the demo site: a failure's
// whole reason under the list and in the row's description, columns that follow the window's
// size, new rows brought into view, names without the site's markup wherever they are shown or
// read, the rows' keys, where the window first opens, and what it says by itself. Runs on a
// laptop-sized screen (laptop_screen.json), where the window has room beside the main window.

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "accessibility_recorder.h"
#include "demo_site.h"
#include "demo_window.h"
#include "fake_desktop_services.h"
#include "ui/downloads/downloads_model.h"
#include "ui/downloads/downloads_window.h"
#include "ui/main_window/track_list_model.h"
#include "ui/main_window/track_list_view.h"
#include "ui/skin/title_bar.h"
#include "ui_test_main.h"

namespace djfetch {

namespace {

constexpr int kSmallCategory = 9;  // 交谊舞曲: 45 tracks
constexpr int kDiscoCategory = 8;  // 英文disco: 72 tracks
constexpr int kLongWaitMs = 30000;
const QString k404Status = QString::fromUtf8("下载失败：服务器拒绝 404");

std::string MediaTarget(int64_t id) {
    return "/djmusic/" + demo::MediaPathOfSong(id) + ".mp4";
}

// The accessible cell (`row`, `column`) of a table view.
QAccessibleInterface* AccessibleCell(QTableView& view, int row, int column) {
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&view);
    if (table == nullptr || table->tableInterface() == nullptr) {
        return nullptr;
    }
    return table->tableInterface()->cellAt(row, column);
}

}  // namespace

class DownloadsReadingTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<FakeDesktopServices> desktop_;
    std::unique_ptr<DemoWindow> demo_;

    DownloadsWindow& Downloads() { return demo_->Window().Downloads(); }
    DownloadsModel& Model() { return Downloads().Model(); }
    QTableView* DownloadsView() { return FindControl<QTableView>(Downloads(), "downloadsView"); }
    TrackListView* TrackList() { return demo_->Find<TrackListView>("trackList"); }
    AppState& State() { return demo_->State(); }

    // Downloads track list rows `first` to `last` in one action (Shift+F10), the user back in
    // the main window.
    void DownloadRows(int first, int last) {
        demo_->Window().activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == &demo_->Window());
        TrackListView* list = TrackList();
        list->setFocus();
        QItemSelectionModel* selection = list->selectionModel();
        selection->select(
            QItemSelection(list->model()->index(first, 0), list->model()->index(last, 0)),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        selection->setCurrentIndex(list->model()->index(first, 0), QItemSelectionModel::NoUpdate);
        QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    }

    // Holds the media of track `row` of `category` until the gate opens: the download stays
    // unfinished while the next one of the same action is asked for, so the window comes up.
    std::shared_ptr<demo::Gate> Hold(int category, int row) {
        auto gate = std::make_shared<demo::Gate>();
        demo::Fault hold;
        hold.holdAfterBytes = 0;
        hold.gate = gate;
        const demo::DemoTrack track = demo::CategoryTracks(category)[static_cast<size_t>(row)];
        demo_->Site().SetFault(MediaTarget(track.id), hold);
        return gate;
    }

    void Fail404(int category, int row) {
        demo::Fault missing;
        missing.status = 404;
        const demo::DemoTrack track = demo::CategoryTracks(category)[static_cast<size_t>(row)];
        demo_->Site().SetFault(MediaTarget(track.id), missing);
    }

    // Brings the window up as the user does, with the keys in its list.
    void OpenDownloads(int record) {
        Downloads().ShowRow(record, /*activate=*/true);
        Downloads().activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == &Downloads());
        DownloadsView()->setFocus();
    }

    int RowsWithState(JobState state) {
        int count = 0;
        for (int row = 0; row < Model().rowCount(); ++row) {
            count += Model().Row(row).state == state ? 1 : 0;
        }
        return count;
    }

    bool RowInView(int row) {
        QTableView* view = DownloadsView();
        const QRect cell = view->visualRect(Model().index(row, 0));
        return cell.isValid() && view->viewport()->rect().contains(cell);
    }

    std::vector<QString> Announcements() {
        std::vector<QString> said;
        auto* notice = FindControl<QWidget>(Downloads(), "downloadsNotice");
        for (const AccessibilityUpdate& update :
             AccessibilityRecorder::From(notice, QAccessible::ObjectShow)) {
            said.push_back(update.name);
        }
        return said;
    }

private slots:
    void initTestCase() { QVERIFY(AccessibilityRecorder::Start()); }

    void init() {
        desktop_ = std::make_unique<FakeDesktopServices>();
        demo_ = std::make_unique<DemoWindow>(WindowEvents{}, desktop_.get());
        QVERIFY(demo_->Ok());
        QVERIFY(QTest::qWaitForWindowExposed(&demo_->Window()));
        AccessibilityRecorder::Updates().clear();
    }

    void cleanup() {
        demo_.reset();
        desktop_.reset();
    }

    // The 404 and the name show whole at the opening size; the line under the list and the
    // row's description give the whole name, the file and the reason to the keyboard.
    void aFailuresWholeReasonCanBeReadWithoutAMouse() {
        QVERIFY(demo_->ShowCategory(kSmallCategory));
        Fail404(kSmallCategory, 0);
        DownloadRows(0, 0);
        QTRY_COMPARE_WITH_TIMEOUT(Model().rowCount(), 1, kLongWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(Model().Row(0).state, JobState::kFailed, kLongWaitMs);
        OpenDownloads(0);

        QTableView* view = DownloadsView();
        const QString name = demo_->Window().TrackList().Cell(0, 0);
        const QFontMetrics metrics = view->fontMetrics();
        QVERIFY(metrics.horizontalAdvance(k404Status) < view->columnWidth(DownloadsModel::kStatus));
        QVERIFY(metrics.horizontalAdvance(name) < view->columnWidth(DownloadsModel::kName));

        const QString file = QFileInfo(Model().FileOf(0)).fileName();
        QVERIFY(!file.isEmpty());
        const QString details = FindControl<QLabel>(Downloads(), "downloadsDetails")->text();
        QCOMPARE(details, name + "；文件：" + file + "；分类：交谊舞曲；失败原因：服务器拒绝 404");
        for (const int column : {int(DownloadsModel::kName), int(DownloadsModel::kStatus)}) {
            QAccessibleInterface* cell = AccessibleCell(*view, 0, column);
            QVERIFY(cell != nullptr);
            QCOMPARE(cell->text(QAccessible::Description), details);
        }
    }

    // Larger than it opens, the name column takes the new width and the rest stay; it cannot
    // be made smaller than its minimum; the title bar goes along.
    void theColumnsFollowTheWindowsSize() {
        DownloadsWindow& window = Downloads();
        OpenDownloads(-1);
        QCOMPARE(window.minimumSize(),
                 QSize(DownloadsWindow::kMinWidth, DownloadsWindow::kMinHeight));
        QCOMPARE(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        QTableView* view = DownloadsView();
        std::vector<int> before;
        for (int column = 0; column < DownloadsModel::kColumnCount; ++column) {
            before.push_back(view->columnWidth(column));
        }
        const QSize opened = window.size();

        window.resize(opened + QSize(300, 120));
        QTRY_COMPARE(view->columnWidth(DownloadsModel::kName), before[0] + 300);
        for (int column = 1; column < DownloadsModel::kColumnCount; ++column) {
            QCOMPARE(view->columnWidth(column), before[size_t(column)]);
        }
        auto* titleBar = FindControl<TitleBar>(window, "titleBar");
        QCOMPARE(titleBar->width(), window.width());
        auto* close = FindControl<QAbstractButton>(window, "closeButton");
        QVERIFY(close->geometry().right() < window.width() &&
                close->geometry().right() > window.width() - 8);

        window.resize(100, 100);
        QCOMPARE(window.size(), QSize(DownloadsWindow::kMinWidth, DownloadsWindow::kMinHeight));
    }

    // Twelve rows after fifty (most of them still waiting, which changes nothing here): the
    // view goes to the first new one. Scrolled away from the end
    // by the user, it stays where the user put it. Home and End go to the first and last rows.
    void newRowsComeIntoViewUnlessTheUserScrolledAway() {
        QVERIFY(demo_->ShowCategory(kDiscoCategory));
        const auto gate = Hold(kDiscoCategory, 0);
        DownloadRows(0, 49);
        QTRY_COMPARE_WITH_TIMEOUT(Model().rowCount(), 50, kLongWaitMs);
        QVERIFY(Downloads().isVisible());  // it came up by itself at the second row

        DownloadRows(50, 61);
        QTRY_COMPARE_WITH_TIMEOUT(Model().rowCount(), 62, kLongWaitMs);
        QTRY_VERIFY(RowInView(50));

        QScrollBar* scroll = DownloadsView()->verticalScrollBar();
        scroll->triggerAction(QAbstractSlider::SliderToMinimum);
        DownloadRows(62, 63);
        QTRY_COMPARE_WITH_TIMEOUT(Model().rowCount(), 64, kLongWaitMs);
        QCoreApplication::processEvents();  // where a scroll to the new rows would happen
        QCOMPARE(scroll->value(), 0);
        QVERIFY(!RowInView(62));

        // End and Home move the cursor to the last and first rows; the keys scroll as the user
        // goes: at the end new rows come into view, at the top they do not.
        OpenDownloads(-1);
        QTest::keyClick(DownloadsView(), Qt::Key_End);
        QCOMPARE(DownloadsView()->currentIndex().row(), 63);
        QVERIFY(RowInView(63));
        DownloadRows(64, 64);
        QTRY_COMPARE_WITH_TIMEOUT(Model().rowCount(), 65, kLongWaitMs);
        QTRY_VERIFY(RowInView(64));
        OpenDownloads(-1);
        QTest::keyClick(DownloadsView(), Qt::Key_Home);
        QCOMPARE(DownloadsView()->currentIndex().row(), 0);
        DownloadRows(65, 65);
        QTRY_COMPARE_WITH_TIMEOUT(Model().rowCount(), 66, kLongWaitMs);
        QCoreApplication::processEvents();
        QVERIFY(RowInView(0));
        QVERIFY(!RowInView(65));
        gate->Open();
    }

    // The site marks new tracks with <b>新</b> and writes & as &amp;: neither list shows or
    // names the markup, nor does the notice; the stored texts keep what the site gave.
    void namesAreShownAndReadWithoutMarkup() {
        constexpr int kCategory = 4;  // 慢歌音乐; its row 40 is new and has a &amp;
        constexpr int kRow = 40;
        QVERIFY(demo_->ShowCategory(kCategory));
        const QString marked = demo_->Window().TrackList().Cell(kRow, 0);
        QVERIFY(marked.startsWith("<b>新</b>") && marked.contains("&amp;"));
        QString plain = marked;
        plain.remove("<b>").remove("</b>").replace("&amp;", "&");

        TrackListView* list = TrackList();
        QCOMPARE(list->model()->index(kRow, 0).data().toString(), plain);
        QCOMPARE(AccessibleCell(*list, kRow, 0)->text(QAccessible::Name), plain);

        DownloadRows(kRow, kRow);
        QTRY_COMPARE_WITH_TIMEOUT(desktop_->endings.size(), 1, kLongWaitMs);
        QCOMPARE(desktop_->endings.front().name, plain);
        OpenDownloads(0);
        QCOMPARE(Model().index(0, DownloadsModel::kName).data().toString(), plain);
        QCOMPARE(
            AccessibleCell(*DownloadsView(), 0, DownloadsModel::kName)->text(QAccessible::Name),
            plain);
        QVERIFY(FindControl<QLabel>(Downloads(), "downloadsDetails")->text().startsWith(plain));

        QCOMPARE(QString::fromStdString(Gb18030ToUtf8(State().downloads[0].name)), marked);
        QCOMPARE(demo_->Window().TrackList().Cell(kRow, 0), marked);
    }

    // Coming up by itself, the window stands beside the main window on its screen.
    void itOpensBesideTheMainWindowNotOverIt() {
        QVERIFY(demo_->ShowCategory(kSmallCategory));
        const auto gate = Hold(kSmallCategory, 0);
        DownloadRows(0, 1);
        QTRY_VERIFY_WITH_TIMEOUT(Downloads().isVisible(), kLongWaitMs);
        const QRect main = demo_->Window().frameGeometry();
        const QRect downloads = Downloads().frameGeometry();
        QVERIFY2(demo_->Window().screen()->availableGeometry().width() >= 1366,
                 "run on the screen of laptop_screen.json, as ctest does");
        QVERIFY2(!downloads.intersects(main), "the downloads window covers the main window");
        QVERIFY(demo_->Window().screen()->availableGeometry().contains(downloads));
        QVERIFY(downloads.left() > main.right());  // this screen has room on the right
        QVERIFY(QApplication::activeWindow() == &demo_->Window());
        gate->Open();
    }

    // Centred on the laptop's screen, the main window leaves no side room enough: the
    // downloads window opens at its smallest, slid to a corner of the screen clear of the
    // track list and the category box.
    void centredOnALaptopItLeavesTheListClear() {
        MainWindow& main = demo_->Window();
        const QRect screen = main.screen()->availableGeometry();
        main.move(screen.center() - main.rect().center());
        QVERIFY(demo_->ShowCategory(kSmallCategory));
        const auto gate = Hold(kSmallCategory, 0);
        DownloadRows(0, 1);
        QTRY_VERIFY_WITH_TIMEOUT(Downloads().isVisible(), kLongWaitMs);
        const QRect downloads = Downloads().frameGeometry();
        QCOMPARE(downloads.size(), QSize(DownloadsWindow::kMinWidth, DownloadsWindow::kMinHeight));
        QVERIFY(screen.contains(downloads));
        for (const char* name : {"trackList", "categoryCombo"}) {
            const auto* part = FindControl<QWidget>(main, name);
            const QRect global(part->mapToGlobal(QPoint(0, 0)), part->size());
            QVERIFY2(!downloads.intersects(global), name);
        }
        gate->Open();
    }

    // At the smallest width the summary of a long list keeps its end.
    void theSummaryStaysWholeAtTheSmallestWidth() {
        DownloadsWindow& window = Downloads();
        OpenDownloads(-1);
        window.resize(window.minimumSize());
        window.layout()->activate();
        auto* summary = FindControl<QLabel>(window, "downloadsSummary");
        const QString longest = "正在下载 3 · 等待 1996 · 失败 199 · 已完成 1050 · 已取消 120";
        QVERIFY(summary->width() >= summary->fontMetrics().horizontalAdvance(longest));
    }

    // Both windows name their title bars' buttons.
    void everyTitleBarButtonIsNamed() {
        for (QWidget* window :
             {static_cast<QWidget*>(&demo_->Window()), static_cast<QWidget*>(&Downloads())}) {
            QCOMPARE(FindControl<QAbstractButton>(*window, "minimizeButton")->accessibleName(),
                     QString("最小化"));
            QCOMPARE(FindControl<QAbstractButton>(*window, "closeButton")->accessibleName(),
                     QString("关闭"));
        }
    }

    // The focused row the user retried says once how it ended; Ctrl+J reads the current row.
    void aRetriedRowAnnouncesItsOutcomeAndCtrlJReadsTheRow() {
        QVERIFY(demo_->ShowCategory(kSmallCategory));
        Fail404(kSmallCategory, 0);
        DownloadRows(0, 0);
        QTRY_COMPARE_WITH_TIMEOUT(Model().rowCount(), 1, kLongWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(Model().Row(0).state, JobState::kFailed, kLongWaitMs);
        demo_->Site().ClearFaults();
        OpenDownloads(0);
        const QString name = Model().ShownName(0);
        AccessibilityRecorder::Updates().clear();

        QTest::keyClick(DownloadsView(), Qt::Key_R, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(Model().Row(0).state, JobState::kComplete, kLongWaitMs);
        QTRY_COMPARE(Announcements().size(), size_t{1});
        QCOMPARE(Announcements().front(), name + "：下载完成");
        QTest::qWait(3 * DownloadsWindow::kTickMs);  // ticks that would say it again
        QCOMPARE(Announcements().size(), size_t{1});

        QTest::keyClick(DownloadsView(), Qt::Key_J, Qt::ControlModifier);
        QCOMPARE(Announcements().size(), size_t{2});
        QCOMPARE(Announcements().back(), "第 1 行，共 1 行：" + name + "：下载完成");
    }
};

}  // namespace djfetch

DJFETCH_UI_TEST_MAIN(djfetch::DownloadsReadingTest)
#include "downloads_reading_test.moc"
