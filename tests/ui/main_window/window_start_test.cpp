// The window shows its first frame before the media player and the desktop services are made,
// and nothing asked of them in between is lost: a preview asked for at once plays its URL.

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QMediaPlayer>
#include <QSlider>
#include <QToolButton>
#include <QtTest>
#include <memory>
#include <string>

#include "app/app_state.h"
#include "demo_site.h"
#include "demo_window.h"
#include "fake_desktop_services.h"
#include "find_control.h"
#include "text/charset.h"
#include "ui/application.h"
#include "ui/downloads/downloads_window.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/player_widget.h"
#include "ui_test_main.h"

namespace djfetch {

namespace {

// What the window held when it painted its first frame: the player, the title, the caption.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget& window, PlayerWidget& player) : window_(window), player_(player) {
        window_.installEventFilter(this);
    }

    bool painted = false;
    bool playerAtFirstPaint = false;
    QString titleAtFirstPaint;
    QString captionAtFirstPaint;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Paint && !painted) {
            painted = true;
            playerAtFirstPaint = player_.HasMediaPlayer();
            titleAtFirstPaint = window_.windowTitle();
            captionAtFirstPaint = FindControl<QLabel>(window_, "captionLabel")->text();
        }
        return false;
    }

private:
    QWidget& window_;
    PlayerWidget& player_;
};

// The window-created handler processes pending events while it deciphers its texts; a window
// whose handler does nothing shows without handling any event before the test's next step.
WindowEvents QuietStart() {
    WindowEvents events;
    events.windowCreated = [](AppContext&) {};
    return events;
}

}  // namespace

class WindowStartTest : public QObject {
    Q_OBJECT

private slots:
    void playerComesAfterTheFirstFrame() {
        DemoWorld world;
        QVERIFY(world.Ok());
        AppState state;
        InitGlobals(state);
        {
            MainWindow window(state, world.config, QuietStart());
            auto* player = FindControl<PlayerWidget>(window, "player");
            FirstPaintWatch watch(window, *player);
            window.Open();
            QVERIFY(!player->HasMediaPlayer());
            // The controls are there, and usable, from the first frame.
            for (const char* name :
                 {"playerPlayPauseButton", "playerPositionSlider", "playerVolumeSlider"}) {
                QVERIFY2(FindControl<QWidget>(window, name)->isEnabled(), name);
            }
            QTest::mouseClick(FindControl<QToolButton>(window, "playerPlayPauseButton"),
                              Qt::LeftButton);
            FindControl<QSlider>(window, "playerVolumeSlider")->setValue(30);

            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QTRY_VERIFY(watch.painted);
            QVERIFY(!watch.playerAtFirstPaint);
            QTRY_VERIFY(player->HasMediaPlayer());
            // What was set before it existed holds.
            QCOMPARE(player->Volume(), 0.3f);
            QVERIFY(player->Source().isEmpty());
            QCOMPARE(player->PlaybackState(), QMediaPlayer::StoppedState);
        }
        ReleaseGlobals(state);
    }

    // The created handler lets events through while it deciphers its texts, yet no frame goes
    // out before it has set them: the first one has the title and the caption, and what waits
    // for the first frame comes after the handler.
    void theFirstFrameHasTheTitleAndTheCaption() {
        DemoWorld world;
        QVERIFY(world.Ok());
        AppState state;
        InitGlobals(state);
        {
            WindowEvents events;
            MainWindow* window = nullptr;
            PlayerWidget* player = nullptr;
            bool inHandler = false;
            bool startedInHandler = false;
            bool playerInHandler = true;
            events.windowCreated = [&](AppContext& context) {
                inHandler = true;
                OnWindowCreated(context);
                // Events go through after the texts too, as a slower decipher would let them.
                for (int byte = 0; byte < 64; ++byte) {
                    context.controls.ProcessPendingEvents();
                }
                playerInHandler = player->HasMediaPlayer();
                inHandler = false;
            };
            window = new MainWindow(state, world.config, events);
            std::unique_ptr<MainWindow> owner(window);
            player = FindControl<PlayerWidget>(*window, "player");
            FirstPaintWatch watch(*window, *player);
            bool started = false;
            connect(window, &MainWindow::Started, window, [&] {
                started = true;
                startedInHandler = inHandler;
            });
            window->Open();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QTRY_VERIFY(watch.painted);
            QVERIFY(!watch.titleAtFirstPaint.isEmpty());
            QCOMPARE(watch.titleAtFirstPaint, window->windowTitle());
            QVERIFY(!watch.captionAtFirstPaint.isEmpty());
            QCOMPARE(watch.captionAtFirstPaint,
                     FindControl<QLabel>(*window, "captionLabel")->text());
            QVERIFY(!playerInHandler);
            QTRY_VERIFY(started);
            QVERIFY(!startedInHandler);
            QVERIFY(player->HasMediaPlayer());
        }
        ReleaseGlobals(state);
    }

    void previewAskedForAtOncePlays() {
        DemoWindow demo(QuietStart());
        QVERIFY(demo.Ok());
        auto* player = demo.Find<PlayerWidget>("player");
        QVERIFY(!player->HasMediaPlayer());
        const std::string path = "djmusic/" + Utf8ToGbk(demo::MediaPathOfSong(116717)) + ".mp4";
        demo.Window().SetPlayerUrl(demo.Config().mediaBaseUrl + path);

        QVERIFY(player->HasMediaPlayer());
        QVERIFY(player->Source().isValid());
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const demo::RecordedRequest& request : demo.Site().Requests()) {
                    if (request.host == "media" && QByteArray::fromPercentEncoding(
                                                       QByteArray::fromStdString(request.target)) ==
                                                       QByteArray::fromStdString("/" + path)) {
                        return true;
                    }
                }
                return false;
            }(),
            15000);
        QTRY_COMPARE_WITH_TIMEOUT(player->PlaybackState(), QMediaPlayer::PlayingState, 15000);
        QVERIFY(!player->InErrorState());
    }

    void desktopServicesComeAfterTheFirstFrame() {
        DemoWorld world;
        QVERIFY(world.Ok());
        AppState state;
        FakeDesktopServices desktop;
        int made = 0;
        bool madeBeforeShown = false;
        bool playerWhenMade = false;
        bool listShown = false;
        WindowEvents events = QuietStart();
        MainWindow* window = nullptr;
        events.windowCreated = [&](AppContext& context) {
            window = dynamic_cast<MainWindow*>(&context.controls);
            madeBeforeShown = made > 0;
        };
        const int exitCode = RunWindow(state, world.config, events, [&]() -> DesktopServices& {
            ++made;
            playerWhenMade = FindControl<PlayerWidget>(*window, "player")->HasMediaPlayer();
            // Told at once, the window's first use of them: a notice's action shows the list.
            QTimer::singleShot(0, window, [&] {
                desktop.ClickNotice();
                listShown = QTest::qWaitFor([&] { return window->Downloads().isVisible(); });
                QTest::mouseClick(window->findChild<QAbstractButton*>("closeButton"),
                                  Qt::LeftButton);
            });
            return desktop;
        });
        QCOMPARE(exitCode, 0);
        QCOMPARE(made, 1);
        QVERIFY(!madeBeforeShown);
        QVERIFY(playerWhenMade);  // made with the rest of what waits for the first frame
        QVERIFY(listShown);
    }
};

}  // namespace djfetch

DJFETCH_UI_TEST_MAIN(djfetch::WindowStartTest)
#include "window_start_test.moc"
