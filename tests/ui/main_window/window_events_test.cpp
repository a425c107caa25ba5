// What the window's events run: each event reaches its handler (recorders stand in for the
// core's handlers), the song-ID box empties on every press, the error box, and the program's
// life from start-up to the release after the window closes.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "demo_site.h"
#include "download/start_download.h"
#include "find_control.h"
#include "text/charset.h"
#include "ui/application.h"
#include "ui/main_window/main_window.h"
#include "ui_test_main.h"

namespace djfetch {

namespace {

// Neither test that uses this config starts a demo site; FillRows gives its rows play-page
// addresses under the first of these base addresses.
const SiteConfig kConfig{"http://127.0.0.1:1/", "http://127.0.0.1:2/", "/tmp"};

// Which handler ran, and what the window showed it at that moment.
struct Record {
    // Value defaults to 0 and text to an empty Text, so events that carry nothing, such as
    // "created" or "play", are told apart by their name alone.
    explicit Record(QString event, int value = 0, Text text = Text())
        : event(std::move(event)), value(value), text(std::move(text)) {}

    QString event;
    // For "songId" it packs the press position as x * 1000 + y: a press at (30, 10) is stored as
    // 30010, which keeps x and y apart while y stays below 1000.
    int value;  // the current row, the selection, or a coordinate
    Text text;  // column 1 of the current row
};

}  // namespace

// Each test opens its own window over the AppState made in init and released in cleanup; the two
// closing tests run the whole program through RunWindow with a local AppState instead.
class WindowEventsTest : public QObject {
    Q_OBJECT

private:
    // cleanup destroys the window first, then releases the globals, then destroys this state,
    // because the window was built on *state_.
    std::unique_ptr<AppState> state_;
    std::unique_ptr<MainWindow> window_;
    // Handlers append here in the order they ran; Events() reads back just their names.
    std::vector<Record> records_;

    // Every handler only records, except songIdBoxPressed, which also passes the press to the
    // program's own OnSongIdBoxPressed so the box still empties as it would without recorders.
    WindowEvents Recorders() {
        // Makes a handler that reads the current row and its column 1 text at the moment it runs;
        // that is how the row-click test shows the click selected its row before the handler was
        // called.
        auto current = [this](const char* name) {
            return [this, name](AppContext& context) {
                const int row = context.controls.CurrentRow();
                records_.emplace_back(name, row, context.controls.CellText(row, 1));
            };
        };
        WindowEvents events;
        events.windowCreated = [this](AppContext&) { records_.emplace_back("created"); };
        events.categorySelected = [this](AppContext& context) {
            records_.emplace_back("category", context.controls.CategorySelection());
        };
        events.trackLeftClicked = current("left");
        events.trackRightClicked = current("right");
        events.songIdBoxPressed = [this](AppContext& context, int x, int y) {
            records_.emplace_back("songId", x * 1000 + y);
            OnSongIdBoxPressed(context, x, y);
        };
        events.playClicked = [this](AppContext&) { records_.emplace_back("play"); };
        events.downloadClicked = [this](AppContext&) { records_.emplace_back("download"); };
        events.progressTick = [this](AppContext&) { records_.emplace_back("tick"); };
        return events;
    }

    // Waiting until the window is exposed lets the clicks that follow land on laid-out widgets.
    void OpenWindow(WindowEvents events) {
        window_ = std::make_unique<MainWindow>(*state_, kConfig, std::move(events));
        window_->Open();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    template <typename Widget>
    Widget* Find(const char* name) {
        // Looks a widget up in the open window by its object name.
        return FindControl<Widget>(*window_, name);
    }

    QStringList Events() const {
        QStringList events;
        for (const Record& record : records_) {
            events << record.event;
        }
        return events;
    }

    // Row i gets the name 舞曲 i, in GBK, and the address …/m/i/; the rows reach the view's model
    // later, so the helper waits for the count, which matches only if the list started empty.
    void FillRows(int count) {
        Controls& controls = *window_;
        for (int i = 0; i < count; ++i) {
            const int row = controls.AppendRow();
            controls.SetCellText(row, 0, Utf8ToGbk(QString("舞曲 %1").arg(i).toStdString()));
            controls.SetCellText(row, 1, "http://127.0.0.1:1/m/" + std::to_string(i) + "/");
        }
        QTRY_COMPARE(Find<QTableView>("trackList")->model()->rowCount(), count);
    }

    // Clicks the centre of the row's column 0 cell, in viewport coordinates.
    void ClickRow(int row, Qt::MouseButton button) {
        auto* view = Find<QTableView>("trackList");
        const QRect cell = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), button, {}, cell.center());
    }

private slots:
    // Every test starts with no records and freshly set-up globals.
    void init() {
        records_.clear();
        state_ = std::make_unique<AppState>();
        InitGlobals(*state_);
    }

    void cleanup() {
        window_.reset();
        ReleaseGlobals(*state_);
        state_.reset();
    }

    void createdHandlerRunsOnceWhenTheWindowOpens() {
        OpenWindow(Recorders());
        QCOMPARE(Events(), QStringList{"created"});
        QVERIFY(window_->isVisible());
    }

    void rowClicksSelectTheRowBeforeTheirHandlersRun() {
        OpenWindow(Recorders());
        FillRows(5);
        // Drops the "created" record so that index i below is the i-th click.
        records_.clear();

        ClickRow(3, Qt::RightButton);
        ClickRow(1, Qt::LeftButton);
        ClickRow(1, Qt::RightButton);  // the same row again
        ClickRow(4, Qt::LeftButton);

        // Each record holds the row the click was on: the right click on row 3 stored 3 and
        // …/m/3/, and clicking row 1 twice stores it twice.
        QCOMPARE(Events(), (QStringList{"right", "left", "right", "left"}));
        const std::vector<int> rows = {3, 1, 1, 4};
        for (size_t i = 0; i < rows.size(); ++i) {
            QCOMPARE(records_[i].value, rows[i]);
            QCOMPARE(records_[i].text, "http://127.0.0.1:1/m/" + std::to_string(rows[i]) + "/");
        }
    }

    void clicksBesideTheRowsRunNothing() {
        OpenWindow(Recorders());
        FillRows(2);
        records_.clear();
        auto* view = Find<QTableView>("trackList");
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(50, 200));
        QTest::mouseClick(view->viewport(), Qt::RightButton, {}, QPoint(50, 200));
        // Pressed on one row, let go over another: no click.
        const QRect first = view->visualRect(view->model()->index(0, 0));
        const QRect second = view->visualRect(view->model()->index(1, 0));
        QTest::mousePress(view->viewport(), Qt::RightButton, {}, first.center());
        QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, second.center());
        // The records were cleared after the rows were filled, so anything found here came from
        // these stray clicks.
        QVERIFY(records_.empty());
    }

    void everyChoiceOfACategoryReachesItsHandler() {
        OpenWindow(Recorders());
        auto* combo = Find<QComboBox>("categoryCombo");
        // Opens the popup, clicks the item and waits for the popup to close, so each choice starts
        // from a closed combo box.
        auto choose = [combo](int index) {
            combo->showPopup();
            QAbstractItemView* list = combo->view();
            QTRY_VERIFY(list->isVisible());
            const QRect item = list->visualRect(list->model()->index(index, 0));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
            QTRY_VERIFY(!list->isVisible());
        };
        choose(3);
        choose(3);  // the same item again fetches again
        choose(9);
        // "created" comes first because Recorders also records windowCreated.
        QCOMPARE(Events(), (QStringList{"created", "category", "category", "category"}));
        QCOMPARE(records_[1].value, 3);
        QCOMPARE(records_[2].value, 3);
        QCOMPARE(records_[3].value, 9);
    }

    void songIdBoxEmptiesOnEveryPress() {
        OpenWindow({});  // the program's own handlers
        auto* box = Find<QLineEdit>("songIdEdit");
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(30, 10));
        QCOMPARE(box->text(), QString());
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(30, 10));
        QCOMPARE(box->text(), QString());
        // The user can then type a new ID.
        QTest::keyClicks(box, "123456");
        QCOMPARE(box->text(), QString("123456"));
        QTest::mouseClick(box, Qt::RightButton, {}, QPoint(5, 5));
        QCOMPARE(box->text(), QString());
        // Typing into the other boxes leaves the ID box alone.
        QTest::keyClicks(box, "42");
        // Clicking another box must not run the ID box's press handler, so the typed "42" stays.
        QTest::mouseClick(Find<QLineEdit>("threadCountEdit"), Qt::LeftButton);
        QCOMPARE(box->text(), QString("42"));
    }

    void songIdBoxPressPassesThePointerPosition() {
        OpenWindow(Recorders());
        QTest::mouseClick(Find<QLineEdit>("songIdEdit"), Qt::LeftButton, {}, QPoint(30, 10));
        QCOMPARE(Events(), (QStringList{"created", "songId"}));
        // The press at (30, 10) is stored as 30 * 1000 + 10 = 30010.
        QCOMPARE(records_[1].value, 30 * 1000 + 10);
    }

    void buttonsAndTimerReachTheirHandlers() {
        OpenWindow(Recorders());
        QTest::mouseClick(Find<QPushButton>("playButton"), Qt::LeftButton);
        QTest::mouseClick(Find<QPushButton>("downloadButton"), Qt::LeftButton);
        QCOMPARE(Events(), (QStringList{"created", "play", "download"}));

        records_.clear();
        // Ticks every 10 ms until at least three are recorded; an interval of 0 must stop the
        // timer, which the unchanged count after 50 ms confirms.
        window_->ProgressTimer().SetInterval(10);
        QTRY_VERIFY(records_.size() >= 3);
        window_->ProgressTimer().SetInterval(0);
        const size_t ticks = records_.size();
        QTest::qWait(50);
        QCOMPARE(records_.size(), ticks);
        // After the clear only ticks were recorded, so every record is a tick.
        QCOMPARE(Events().count("tick"), static_cast<qsizetype>(ticks));
    }

    void errorBoxIsModalCriticalWithOneButtonAndNoCaption() {
        OpenWindow(Recorders());
        QString text;
        QString caption = "unset";
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        bool modal = false;
        // ShowErrorMessage blocks in the box's own event loop, so this zero-delay timer runs while
        // the box is open; it copies the box's properties and presses Ok to let the call return.
        // With no modal box it leaves the starting values, and caption's "unset" keeps an empty
        // caption from passing by default.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                return;
            }
            text = box->text();
            caption = box->windowTitle();
            icon = box->icon();
            buttons = box->standardButtons();
            modal = box->isModal();
            box->button(QMessageBox::Ok)->click();
        });
        window_->ShowErrorMessage(Utf8ToGbk("无法匹配"));  // returns once closed
        QCOMPARE(text, QString("无法匹配"));
        QCOMPARE(caption, QString());
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(modal);
    }

    void pendingEventsAreHandledInsideAHandler() {
        OpenWindow(Recorders());
        bool ticked = false;
        QTimer::singleShot(0, [&] { ticked = true; });
        // The queued zero-delay timer must run before this call returns.
        window_->ProcessPendingEvents();
        QVERIFY(ticked);
    }

    void closingTheWindowReleasesOnceAndEndsWithZero() {
        // The program's life: globals, window, loop until the close button, release.
        AppState state;
        int created = 0;
        WindowEvents events;
        // The close is scheduled with the window as the timer's context, 50 ms after creation, so
        // the event loop in RunWindow is already running when the button is clicked.
        events.windowCreated = [&created, &state](AppContext& context) {
            ++created;
            QVERIFY(state.downloadParams != nullptr);  // complete before the window exists
            auto* window = dynamic_cast<MainWindow*>(&context.controls);
            QTimer::singleShot(50, window, [window] {
                QTest::mouseClick(window->findChild<QAbstractButton*>("closeButton"),
                                  Qt::LeftButton);
            });
        };
        // RunWindow goes through the program's whole life and returns its exit code only after the
        // window has closed.
        const int exitCode = RunWindow(state, kConfig, events);
        QCOMPARE(exitCode, 0);
        QCOMPARE(created, 1);
        QCOMPARE(state.releaseCount, 1);
        // Release clears both engine pointers, and it ran exactly once.
        QVERIFY(state.downloadParams == nullptr);
        QVERIFY(state.downloadEngine == nullptr);
        // No window named mainWindow is left once RunWindow has returned.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            QVERIFY(widget->objectName() != "mainWindow");
        }
    }

    void closingTheWindowDuringADownloadCancelsItAndReleasesOnce() {
        // A file far too large to finish at this rate: the job is surely running at the close.
        demo::DemoSite::Options options;
        // Limits the media host to 262144 bytes a second.
        options.throttleBytesPerSecond = 256 * 1024;
        demo::DemoSite site(options);
        QVERIFY(site.Ok());
        QTemporaryDir programDirectory;
        QVERIFY(programDirectory.isValid());
        // The download folder 下载 sits inside a temporary program directory and is given in
        // GB18030; folder converts it back to UTF-8 for std::filesystem.
        const SiteConfig config{site.SiteBaseUrl(), site.MediaBaseUrl(),
                                Utf8ToGb18030(programDirectory.path().toStdString() + "/下载")};
        const std::filesystem::path folder(Gb18030ToUtf8(DownloadFolder(config)));
        const Text url = site.MediaBaseUrl() + "djmusic/gen/268435456.bin";

        AppState state;
        bool sawRunningJob = false;
        bool sawFileOnDisk = false;
        QElapsedTimer sinceClose;
        WindowEvents events;
        events.windowCreated = [&](AppContext& context) {
            StartDownload(context.state, url, context.controls.Progress(),
                          context.controls.ProgressTimer(), kProgressTickMs, 4,
                          DownloadFolder(context.config));
            // Close once bytes arrive (or after a while, so a fault cannot hang here); the
            // progress timer and its handler keep running meanwhile, as they do for the user.
            auto* window = dynamic_cast<MainWindow*>(&context.controls);
            // Polling every 10 ms keeps the event loop, and with it the progress timer, running
            // while the test waits.
            auto* poll = new QTimer(window);  // owned by the window
            QElapsedTimer waited;
            waited.start();
            // waited is captured by value, so the copy keeps the start time set above; the locals
            // captured by reference outlive the callback because RunWindow returns only after the
            // close.
            QObject::connect(poll, &QTimer::timeout, window, [&, window, poll, waited] {
                const bool running = GetJobState(state.downloadEngine) == JobState::kRunning &&
                                     GetReceivedBytes(state.downloadEngine) > 0;
                // Keeps polling until the job runs and has received bytes; after 10 s it closes
                // anyway with sawRunningJob false, so the checks after RunWindow fail instead of
                // the test hanging.
                if (!running && waited.elapsed() < 10000) {
                    return;
                }
                poll->stop();
                sawRunningJob = running;
                // The job writes a hidden part file until the download is complete.
                sawFileOnDisk = std::filesystem::exists(folder / ".268435456.bin.part");
                // Started just before the click, it measures how long the close and release take
                // until RunWindow returns.
                sinceClose.start();
                QTest::mouseClick(window->findChild<QAbstractButton*>("closeButton"),
                                  Qt::LeftButton);
            });
            poll->start(10);
        };
        // Returns once the close button has ended the window's event loop.
        const int exitCode = RunWindow(state, config, events);

        QVERIFY(sawRunningJob);
        QVERIFY(sawFileOnDisk);
        // Cancelling joins the engine's threads without waiting for the slow transfer.
        QVERIFY2(sinceClose.elapsed() < 5000, qPrintable(QString::number(sinceClose.elapsed())));
        QCOMPARE(exitCode, 0);
        QCOMPARE(state.releaseCount, 1);
        QVERIFY(state.downloadEngine == nullptr);
        // The unfinished part file (at its full length since the first answer) is gone.
        QVERIFY(std::filesystem::is_empty(folder));
    }
};

}  // namespace djfetch

DJFETCH_UI_TEST_MAIN(djfetch::WindowEventsTest)
#include "window_events_test.moc"
