// Every preview asks for its file, however the one before it ended: 200 row switches on the demo
// site, each made once the media host has the request before it and the previous preview has
// reached a given point (its request is in, as with clicks 0.2 s apart; it plays, as with clicks
// 1 s apart; right after the window opens), and undecodable or still-streaming files between
// them. Each preview has a player of its own.

#include <QLineEdit>
#include <QMediaPlayer>
#include <QTableView>
#include <QtTest>
#include <memory>
#include <string>

#include "demo_site.h"
#include "demo_window.h"
#include "playback/song_resolution.h"
#include "text/charset.h"
#include "ui/main_window/player_widget.h"
#include "ui_test_main.h"

namespace djfetch {

namespace {

constexpr int kCategory = 2;  // 中文舞曲
constexpr int kRowsUsed = 8;  // all in view
constexpr int kWaitMs = 20000;

// Where a track's media file lives, as the site names it and as the player asks for it.
std::string SitePath(const demo::DemoTrack& track) {
    return "/djmusic/" + demo::MediaPathOfSong(track.id) + ".mp4";
}

}  // namespace

class PreviewSwitchTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<DemoWindow> demo_;

    PlayerWidget& Player() { return *demo_->Find<PlayerWidget>("player"); }

    bool MediaHostSaw(const std::string& sitePath) const {
        const QByteArray wanted = QByteArray::fromStdString(Utf8ToGbk(sitePath));
        for (const demo::RecordedRequest& request : demo_->Site().Requests()) {
            if (request.host == "media" &&
                QByteArray::fromPercentEncoding(QByteArray::fromStdString(request.target)) ==
                    wanted) {
                return true;
            }
        }
        return false;
    }

    void ClickRow(int row) {
        auto* list = demo_->Find<QTableView>("trackList");
        const QRect cell = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // Clicks `row` and waits for its file to be asked for; false (with the reason) when not.
    bool PreviewRow(int row, const QString& what) {
        const demo::DemoTrack track = demo::CategoryTracks(kCategory)[static_cast<size_t>(row)];
        demo_->Site().ClearRequests();
        const int playersBefore = Player().PlayersMade();
        ClickRow(row);
        const bool asked = QTest::qWaitFor([&] { return MediaHostSaw(SitePath(track)); }, kWaitMs);
        if (!asked) {
            qWarning("%s: row %d's file was never asked for (URL box: %s)", qPrintable(what), row,
                     qPrintable(demo_->Find<QLineEdit>("mediaUrlEdit")->text()));
            return false;
        }
        // A player of its own: the one made ahead, and one more is made for the next.
        if (!QTest::qWaitFor([&] { return Player().PlayersMade() > playersBefore; }, kWaitMs)) {
            qWarning("%s: no new player", qPrintable(what));
            return false;
        }
        return true;
    }

    bool ReachPlaying() {
        return QTest::qWaitFor(
            [&] {
                const QMediaPlayer::MediaStatus status = Player().MediaStatus();
                return Player().PlaybackState() == QMediaPlayer::PlayingState ||
                       status == QMediaPlayer::BufferedMedia ||
                       status == QMediaPlayer::EndOfMedia || Player().InErrorState();
            },
            kWaitMs);
    }

private slots:
    // The category's rows go into the list before the window has handled a single event, so
    // the first switches come right after start, as soon as the window can be clicked: about
    // when the media backend is loaded.
    void init() {
        demo_ = std::make_unique<DemoWindow>();
        QVERIFY(demo_->Ok());
        MainWindow& window = demo_->Window();
        for (const demo::DemoTrack& track : demo::CategoryTracks(kCategory)) {
            const int row = window.AppendRow();
            window.SetCellText(row, 0, Utf8ToGbk(track.name));
            window.SetCellText(row, 1,
                               PlayPageUrlForSong(demo_->Config(), std::to_string(track.id)));
        }
        QVERIFY(!Player().HasMediaPlayer());
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The rows can be clicked once the list has laid them out.
        auto* list = demo_->Find<QTableView>("trackList");
        QTRY_VERIFY(list->visualRect(list->model()->index(kRowsUsed - 1, 0)).isValid());
    }

    void cleanup() { demo_.reset(); }

    // How far the previous preview has come when the next row is clicked: its request is in
    // (a quick second click), or it plays, has ended or failed (a click a while later).
    void everySwitchAsksForItsFile_data() {
        QTest::addColumn<bool>("untilPlaying");
        QTest::newRow("once the previous request is in") << false;
        QTest::newRow("once the previous one plays") << true;
    }
    void everySwitchAsksForItsFile() {
        QFETCH(bool, untilPlaying);
        constexpr int kSwitches = 100;  // each of the two rows: 200 in all
        for (int i = 0; i < kSwitches; ++i) {
            const QString what = QString("switch %1").arg(i);
            QVERIFY2(PreviewRow(i % kRowsUsed, what), qPrintable(what));
            if (untilPlaying) {
                QVERIFY2(ReachPlaying(), qPrintable(what + ": never played"));
            }
        }
    }

    // A file that cannot be decoded shows as such, and the next preview starts afresh; so
    // does one that follows a file still streaming in.
    void anUndecodableOrStreamingFileHoldsNothingBack() {
        // Bytes that are no media file.
        demo_->Window().SetPlayerUrl(demo_->Config().mediaBaseUrl + "djmusic/gen/65536.bin");
        QTRY_VERIFY_WITH_TIMEOUT(Player().InErrorState(), kWaitMs);
        QVERIFY(demo_->Find<QWidget>("playerError")->isVisible());
        QVERIFY(PreviewRow(1, "after an undecodable file"));
        QVERIFY(!Player().InErrorState());
        QVERIFY(ReachPlaying());
        QVERIFY(!Player().InErrorState());

        // A file whose answer stops after its first bytes and waits.
        const demo::DemoTrack held = demo::CategoryTracks(kCategory)[2];
        auto gate = std::make_shared<demo::Gate>();
        demo::Fault hold;
        hold.holdAfterBytes = 4096;
        hold.gate = gate;
        demo_->Site().SetFault(SitePath(held), hold);
        QVERIFY(PreviewRow(2, "a held file"));
        QVERIFY(PreviewRow(3, "after a held file"));
        QVERIFY(ReachPlaying());
        QVERIFY(!Player().InErrorState());
        gate->Open();
    }
};

}  // namespace djfetch

DJFETCH_UI_TEST_MAIN(djfetch::PreviewSwitchTest)
#include "preview_switch_test.moc"
