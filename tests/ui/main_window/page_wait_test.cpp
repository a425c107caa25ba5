// The window while a page is on its way: it keeps handling events (a newer selection wins),
// shows the busy cursor, closes at once, and says 正在连接... until a download's first byte.

#include <QAbstractButton>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app_state.h"
#include "demo_site.h"
#include "demo_window.h"
#include "download/start_download.h"
#include "find_control.h"
#include "held_page.h"
#include "text/charset.h"
#include "ui/application.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/track_list_model.h"
#include "ui_test_main.h"

namespace djfetch {

namespace {

// True once the site has seen a request for `target`; never waits.
bool SiteSaw(const demo::DemoSite& site, const std::string& target) {
    for (const demo::RecordedRequest& request : site.Requests()) {
        if (request.target == target)
            return true;
    }
    return false;
}

void ChooseCategory(MainWindow& window, int index) {
    auto* combo = FindControl<QComboBox>(window, "categoryCombo");
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// Runs `step` every 10 ms on the window's thread until it returns true. The timer rests while
// `step` runs, since a step may wait for a page and let the timer fire again meanwhile.
void Poll(MainWindow& window, std::function<bool()> step) {
    auto* timer = new QTimer(&window);  // owned by the window
    QObject::connect(timer, &QTimer::timeout, &window, [timer, step = std::move(step)] {
        timer->stop();
        if (!step())
            timer->start();
    });
    timer->start(10);
}

// How the program ended after its close button was pressed.
struct Closed {
    int exitCode = -1;
    qint64 afterMs = -1;  // from the press to the end of the program; -1: never pressed
    int releaseCount = 0;
};

// Runs the program against `world`, chooses category 1 once it shows, and presses the close
// button as soon as `ready` says so (asked every 10 ms).
Closed CloseWhen(const DemoWorld& world, std::function<bool(MainWindow&)> ready) {
    AppState state;
    QElapsedTimer sinceClose;
    WindowEvents events;
    events.windowCreated = [&](AppContext& context) {
        auto* window = dynamic_cast<MainWindow*>(&context.controls);
        QTimer::singleShot(0, window, [window] { ChooseCategory(*window, 1); });
        Poll(*window, [&, window] {
            if (!ready(*window))
                return false;
            sinceClose.start();
            QTest::mouseClick(window->findChild<QAbstractButton*>("closeButton"), Qt::LeftButton);
            return true;
        });
    };
    Closed closed;
    closed.exitCode = RunWindow(state, world.config, events);
    closed.afterMs = sinceClose.isValid() ? sinceClose.elapsed() : -1;
    closed.releaseCount = state.releaseCount;
    return closed;
}

}  // namespace

class PageWaitTest : public QObject {
    Q_OBJECT

private slots:
    // The program's whole life with the close button pressed while a category page is held.
    void closeDuringAHeldPageEndsTheProgramAtOnce() {
        DemoWorld world;
        QVERIFY(world.Ok());
        const auto gate = HoldPage(world.site, "/xc/");
        bool busyDuringWait = false;

        const Closed closed = CloseWhen(world, [&](MainWindow& window) {
            busyDuringWait = window.cursor().shape() == Qt::BusyCursor;
            return SiteSaw(world.site, "/xc/");
        });

        QVERIFY2(closed.afterMs >= 0 && closed.afterMs < 1000,
                 qPrintable(QString::number(closed.afterMs)));
        QCOMPARE(closed.exitCode, 0);
        QVERIFY(busyDuringWait);
        QCOMPARE(closed.releaseCount, 1);
        gate->Open();
    }

    // A long page fills row by row, letting events through: a close stops the fill at once.
    void closeDuringAFillEndsTheProgramAtOnce() {
        DemoWorld world;
        QVERIFY(world.Ok());
        constexpr int kRows = 50000;
        std::string page;
        for (int i = 0; i < kRows; ++i) {
            const std::string id = std::to_string(100000 + i);
            page += "<td><a href=\"m/" + id + "/\" id=\"s" + id + "\" target=\"play\">DJ " + id +
                    "</a></td>\n";
        }
        world.site.SetPage("xc/", page);
        int rowsAtClose = 0;

        const Closed closed = CloseWhen(world, [&](MainWindow& window) {
            rowsAtClose = window.TrackList().TotalRows();
            return rowsAtClose > 0;
        });

        QVERIFY2(closed.afterMs >= 0 && closed.afterMs < 1000,
                 qPrintable(QString::number(closed.afterMs)));
        QCOMPARE(closed.exitCode, 0);
        QVERIFY(rowsAtClose < kRows);
    }

    // While the older page is held, a newer selection runs to completion inside the wait; the
    // older page, in last, is dropped.
    void newerSelectionDuringTheWaitWinsAndTheCursorComesBack() {
        int finished = 0;
        WindowEvents events;
        events.categorySelected = [&finished](AppContext& context) {
            OnCategorySelected(context);
            ++finished;
        };
        DemoWindow demo(events);
        QVERIFY(demo.Ok());
        MainWindow& window = demo.Window();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto gate = HoldPage(demo.Site(), "/xc/");

        QTimer::singleShot(0, &window, [&window] { ChooseCategory(window, 1); });
        bool busy = false;
        Poll(window, [&] {
            if (!SiteSaw(demo.Site(), "/xc/"))
                return false;
            busy = window.cursor().shape() == Qt::BusyCursor;
            ChooseCategory(window, 7);  // runs to completion before the older one goes on
            gate->Open();
            return true;
        });
        QTRY_COMPARE_WITH_TIMEOUT(finished, 2, 20000);

        QVERIFY(busy);
        QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
        // The list announces appended rows in batches, on a timer of its own.
        QTRY_COMPARE(demo.Find<QTableView>("trackList")->model()->rowCount(),
                     static_cast<int>(demo::CategoryTracks(7).size()));
        QCOMPARE(window.CellText(0, 0), Utf8ToGbk(demo::CategoryTracks(7).front().name));
    }

    // A download asked for while a preview's play page is held: the preview still plays once
    // its page is in, but the URL box keeps the download's address, as the user clicked last.
    void downloadDuringAPreviewsWaitKeepsTheUrlBox() {
        DemoWindow demo;
        QVERIFY(demo.Ok());
        MainWindow& window = demo.Window();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int64_t downloaded = demo::CategoryTracks(0).at(0).id;
        auto mediaUrlOf = [&demo](int64_t id) {
            return demo.Config().mediaBaseUrl + "djmusic/" + Utf8ToGbk(demo::MediaPathOfSong(id)) +
                   ".mp4";
        };
        const auto gate = HoldPage(demo.Site(), "/m/116717/");
        auto* play = demo.Find<QAbstractButton>("playButton");
        auto* download = demo.Find<QAbstractButton>("downloadButton");

        QTimer::singleShot(0, &window, [play] { play->click(); });  // the ID box's 116717
        bool downloadShown = false;
        Poll(window, [&] {
            if (!SiteSaw(demo.Site(), "/m/116717/"))
                return false;
            window.SetEditText(EditBox::SongId, std::to_string(downloaded));
            download->click();  // runs to completion before the preview goes on
            downloadShown = window.EditText(EditBox::MediaUrl) == mediaUrlOf(downloaded);
            gate->Open();
            return true;
        });
        QTRY_COMPARE_WITH_TIMEOUT(demo.State().mediaUrl, mediaUrlOf(116717), 20000);

        QVERIFY(downloadShown);
        QCOMPARE(window.EditText(EditBox::MediaUrl), mediaUrlOf(downloaded));
        QCOMPARE(demo.State().downloadUrl, mediaUrlOf(downloaded));
    }

    void downloadWithoutAByteSaysConnecting() {
        DemoWindow demo;
        QVERIFY(demo.Ok());
        QVERIFY(QTest::qWaitForWindowExposed(&demo.Window()));
        const auto gate = HoldPage(demo.Site(), "/djmusic/gen/9000.bin");
        auto* status = demo.Find<QLabel>("statusLabel");

        StartDownload(demo.State(), demo.Config().mediaBaseUrl + "djmusic/gen/9000.bin",
                      demo.Window(), demo.Window(), kProgressTickMs, 2,
                      DownloadFolder(demo.Config()));
        QTRY_VERIFY_WITH_TIMEOUT(SiteSaw(demo.Site(), "/djmusic/gen/9000.bin"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QString("正在连接..."), 20000);

        gate->Open();
        QTRY_VERIFY_WITH_TIMEOUT(status->text().startsWith("下载完成...  已下载 100%"), 20000);
    }
};

}  // namespace djfetch

DJFETCH_UI_TEST_MAIN(djfetch::PageWaitTest)
#include "page_wait_test.moc"
