// 按曲名命名 on the real downloads window and the demo site: from F2, the context menu and the
// button; the files follow the track names and carry the category as their genre, a file that
// went away says so, and the line under the list gives the category.

#include <sys/wait.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <unistd.h>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "demo_window.h"
#include "engine/download_engine.h"
#include "text/charset.h"
#include "ui/downloads/downloads_model.h"
#include "ui/downloads/downloads_window.h"
#include "ui/main_window/track_list_view.h"
#include "ui_test_main.h"

namespace djfetch {

namespace {

constexpr int kSmallCategory = 9;  // 交谊舞曲
constexpr int kLongWaitMs = 30000;

}  // namespace

class DownloadsNamingTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<DemoWindow> demo_;

    DownloadsWindow& Downloads() { return demo_->Window().Downloads(); }
    DownloadsModel& Model() { return Downloads().Model(); }
    QTableView* View() { return FindControl<QTableView>(Downloads(), "downloadsView"); }
    QString Said() {
        return FindControl<QWidget>(Downloads(), "downloadsNotice")->accessibleName();
    }
    std::filesystem::path FileOfRow(int row) {
        return std::filesystem::path(Model().FileOf(row).toStdString());
    }

    // Downloads the first `count` rows of the small category and waits until all are complete.
    bool DownloadFinishedRows(int count) {
        if (!demo_->ShowCategory(kSmallCategory)) {
            return false;
        }
        auto* list = demo_->Find<TrackListView>("trackList");
        list->setFocus();
        list->setCurrentIndex(list->model()->index(0, 0));
        for (int row = 1; row < count; ++row) {
            QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
        }
        QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
        return QTest::qWaitFor(
            [&] {
                if (Model().rowCount() != count) {
                    return false;
                }
                for (int row = 0; row < count; ++row) {
                    if (Model().Row(row).state != JobState::kComplete) {
                        return false;
                    }
                }
                return true;
            },
            kLongWaitMs);
    }

    // Selects rows with the keys in the list of the active window (the offscreen platform leaves
    // no window active once a popup menu has closed).
    void SelectRows(int first, int last) {
        Downloads().activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == &Downloads());
        View()->setFocus();
        View()->selectionModel()->setCurrentIndex(
            Model().index(first, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        for (int row = first + 1; row <= last; ++row) {
            View()->selectionModel()->select(
                Model().index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    QString Details() { return FindControl<QLabel>(Downloads(), "downloadsDetails")->text(); }
    QString StatusOfRow(int row) {
        return Model().index(row, DownloadsModel::kStatus).data().toString();
    }

    // The row's file is under its shown name now, and tagged with the category as its genre.
    void VerifyNamed(int row) {
        const std::filesystem::path file = FileOfRow(row);
        QCOMPARE(QString::fromStdString(file.filename().string()), Model().ShownName(row) + ".mp4");
        QVERIFY(std::filesystem::exists(file));
        const TagLib::FileRef tags(file.c_str());
        QVERIFY(!tags.isNull());
        QCOMPARE(QString::fromStdString(tags.tag()->genre().to8Bit(true)), QString("交谊舞曲"));
    }

private slots:
    void init() {
        demo_ = std::make_unique<DemoWindow>();
        QVERIFY(demo_->Ok());
        QVERIFY(QTest::qWaitForWindowExposed(&demo_->Window()));
    }

    void cleanup() { demo_.reset(); }

    void theKeyTheMenuAndTheButtonNameFinishedRows() {
        QVERIFY(DownloadFinishedRows(5));
        Downloads().ShowRow(0, /*activate=*/true);
        const std::filesystem::path first = FileOfRow(0);
        std::filesystem::remove(FileOfRow(1));  // gone before it is named

        // F2: one renamed, the other's failure named with its reason; the row says it too.
        SelectRows(0, 1);
        QTest::keyClick(View(), Qt::Key_F2);
        QTRY_COMPARE_WITH_TIMEOUT(
            Said(),
            QString("已按曲名命名 1 个文件；%1 未能命名：文件已不在").arg(Model().ShownName(1)),
            kLongWaitMs);
        VerifyNamed(0);
        QVERIFY(!std::filesystem::exists(first));
        // On the screen too: the line under the list says what was done, until the next action,
        // and the named row reads as named.
        QCOMPARE(Details(), Said());
        QCOMPARE(StatusOfRow(0), QString("已按曲名命名"));
        QCOMPARE(StatusOfRow(1), QString("下载完成：未能按曲名命名（文件已不在）"));
        Downloads().ShowRow(-1, /*activate=*/false);  // a tick of its own leaves it standing
        QCOMPARE(Details(), Said());
        SelectRows(0, 0);
        const QString details = Details();
        QVERIFY2(details.contains("；文件：" + Model().ShownName(0) + ".mp4"), qPrintable(details));
        QVERIFY2(details.contains("；分类：交谊舞曲"), qPrintable(details));

        // The context menu's entry, from Shift+F10.
        SelectRows(2, 2);
        bool entryEnabled = false;
        QTimer::singleShot(0, this, [&entryEnabled] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu != nullptr);
            for (QAction* action : menu->actions()) {
                if (action->text() == "按曲名命名") {
                    entryEnabled = action->isEnabled();
                    QCOMPARE(action->shortcut(), QKeySequence(Qt::Key_F2));
                    action->trigger();
                }
            }
            menu->close();
        });
        QTest::keyClick(View(), Qt::Key_F10, Qt::ShiftModifier);
        QVERIFY(entryEnabled);
        QTRY_COMPARE_WITH_TIMEOUT(Said(), QString("已按曲名命名 1 个文件"), kLongWaitMs);
        VerifyNamed(2);

        // The button.
        SelectRows(3, 3);
        auto* button = FindControl<QPushButton>(Downloads(), "nameButton");
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            FileOfRow(3).filename().string() == (Model().ShownName(3) + ".mp4").toStdString(),
            kLongWaitMs);
        VerifyNamed(3);

        // The action returns at once and the work goes on off the GUI thread: nothing is named
        // until the event loop hands the outcome back, and the button waits meanwhile.
        SelectRows(4, 4);
        Downloads().NameSelected();
        QVERIFY(!demo_->State().downloads[4].named);
        QVERIFY(!button->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(demo_->State().downloads[4].named, kLongWaitMs);
        VerifyNamed(4);

        // A named row is left alone.
        SelectRows(0, 0);
        QVERIFY(!button->isEnabled());
        QTest::keyClick(View(), Qt::Key_F2);
        QCOMPARE(Said(), QString("选中的行没有可按曲名命名的已完成下载"));
        QCOMPARE(Details(), Said());
        VerifyNamed(0);
    }

    // A copy for tags that a killed program left in 下载 is gone once the program has started;
    // the copy of a program still naming stays.
    void aLeftoverCopyIsRemovedAtStart() {
        DemoWorld world;
        QVERIFY(world.Ok());
        const std::filesystem::path folder(Gb18030ToUtf8(world.config.downloadFolder));
        const pid_t ended = fork();
        if (ended == 0) {
            _exit(0);
        }
        waitpid(ended, nullptr, 0);
        const std::filesystem::path leftover =
            folder / (".djfetch-tags-" + std::to_string(ended) + "-1.mp4");
        const std::filesystem::path running =
            folder / (".djfetch-tags-" + std::to_string(getppid()) + "-1.mp4");
        std::ofstream(leftover) << "left by a killed program";
        std::ofstream(running) << "still being written";
        AppState state;
        InitGlobals(state);
        {
            MainWindow window(state, world.config, {});
            bool started = false;
            connect(&window, &MainWindow::Started, &window, [&started] { started = true; });
            window.Open();
            QTRY_VERIFY_WITH_TIMEOUT(started, kLongWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(!std::filesystem::exists(leftover), kLongWaitMs);
            QVERIFY(std::filesystem::exists(running));
        }
        ReleaseGlobals(state);
    }

    // Renamed but not tagged (no hidden copy could be made, as on a full disk): the row says so
    // and stays open to F2, which then writes the tags alone.
    void aRowWhoseTagsFailedGetsThemOnTheNextF2() {
        QVERIFY(DownloadFinishedRows(1));
        Downloads().ShowRow(0, /*activate=*/true);
        const std::filesystem::path folder = FileOfRow(0).parent_path();
        std::vector<std::filesystem::path> blockers;
        for (int attempt = 1; attempt <= 100; ++attempt) {
            blockers.push_back(folder / (".djfetch-tags-" + std::to_string(getpid()) + "-" +
                                         std::to_string(attempt) + ".mp4"));
            std::ofstream(blockers.back()) << "taken";
        }
        SelectRows(0, 0);
        QTest::keyClick(View(), Qt::Key_F2);
        const QString name = Model().ShownName(0);
        QTRY_COMPARE_WITH_TIMEOUT(
            Said(), QString("已按曲名命名 1 个文件；%1 未写入标签（系统错误 17）").arg(name),
            kLongWaitMs);
        QCOMPARE(StatusOfRow(0), QString("已按曲名命名：未写入标签（系统错误 17）"));
        QCOMPARE(QString::fromStdString(FileOfRow(0).filename().string()), name + ".mp4");
        auto* button = FindControl<QPushButton>(Downloads(), "nameButton");
        QVERIFY(button->isEnabled());

        for (const std::filesystem::path& blocker : blockers) {
            std::filesystem::remove(blocker);
        }
        QTest::keyClick(View(), Qt::Key_F2);
        QTRY_COMPARE_WITH_TIMEOUT(Said(), QString("已为 1 个文件补写标签"), kLongWaitMs);
        QCOMPARE(Details(), Said());
        QCOMPARE(StatusOfRow(0), QString("已按曲名命名"));
        VerifyNamed(0);
        QVERIFY(!button->isEnabled());
    }
};

}  // namespace djfetch

DJFETCH_UI_TEST_MAIN(djfetch::DownloadsNamingTest)
#include "downloads_naming_test.moc"
