// What the real window shows when things go wrong: the status line of a failed download, and
// the player's error state for a preview that cannot be played, each followed by one that works.

#include <QLabel>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app_state.h"
#include "demo_site.h"
#include "demo_window.h"
#include "find_control.h"
#include "text/charset.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/player_widget.h"
#include "ui_test_main.h"

namespace djfetch {

class FailureDisplayTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<DemoWindow> demo_;

    template <typename Widget>
    Widget* Find(const char* name) {
        return demo_->Find<Widget>(name);
    }

    // Types a song ID and clicks a button, as the user does.
    void ClickWithSongId(const QString& id, const char* button) {
        Find<QLineEdit>("songIdEdit")->setText(id);
        QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton);
    }

    // `gbkTarget` as the window's GBK text holds it; the player sends it percent-encoded.
    bool MediaHostSaw(const std::string& gbkTarget) const {
        for (const demo::RecordedRequest& request : demo_->Site().Requests()) {
            if (request.host == "media" &&
                QByteArray::fromPercentEncoding(QByteArray::fromStdString(request.target)) ==
                    QByteArray::fromStdString(gbkTarget)) {
                return true;
            }
        }
        return false;
    }

private slots:
    void init() {
        demo_ = std::make_unique<DemoWindow>();
        QVERIFY(demo_->Ok());
        QVERIFY(QTest::qWaitForWindowExposed(&demo_->Window()));
    }

    void cleanup() { demo_.reset(); }

    // An ID the site does not know: its play page is missing, so the media host refuses the
    // bare "djmusic/.mp4" the window is left with.
    void failedDownloadSaysWhyAndStopsTheTimer() {
        auto* status = Find<QLabel>("statusLabel");
        auto* timer = demo_->Window().findChild<QTimer*>("progressTimer");
        auto* bar = Find<QProgressBar>("progressBar");
        QVERIFY(timer != nullptr);
        bar->setValue(40);  // left over from an earlier download

        ClickWithSongId("", "downloadButton");

        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QString("下载失败...  服务器拒绝 404"), 30000);
        QVERIFY(!timer->isActive());
        QCOMPARE(bar->value(), 0);

        // The next download works as usual.
        ClickWithSongId("116717", "downloadButton");
        QVERIFY(timer->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(status->text().startsWith("下载完成...  已下载 100%   "), 30000);
        QVERIFY(!timer->isActive());
        const std::filesystem::path file =
            demo_->DownloadFolder() / GbkToUtf8(demo_->State().downloadFileName);
        QVERIFY(std::filesystem::file_size(file) > 0);
    }

    void unplayablePreviewShowsThePlayersErrorStateUntilTheNextOne() {
        auto* player = demo_->Window().findChild<PlayerWidget*>("player");
        QVERIFY(player != nullptr);
        auto* error = Find<QLabel>("playerError");
        QVERIFY(!player->InErrorState());

        // An ID the site does not know: the media host answers 404.
        ClickWithSongId("", "playButton");
        QTRY_VERIFY_WITH_TIMEOUT(player->InErrorState(), 15000);
        QVERIFY(error->isVisible());
        QVERIFY(!error->text().isEmpty());

        // A media host that is down.
        std::string goneBaseUrl;
        {
            demo::DemoSite gone;
            goneBaseUrl = gone.MediaBaseUrl();
        }  // stopped: its port now refuses connections
        demo_->Window().SetPlayerUrl(goneBaseUrl + "djmusic/a.mp4");
        QVERIFY(!player->InErrorState());  // a new source starts afresh
        QTRY_VERIFY_WITH_TIMEOUT(player->InErrorState(), 15000);

        demo_->Site().ClearRequests();
        ClickWithSongId("116717", "playButton");
        QVERIFY(!player->InErrorState());
        const std::string target = Utf8ToGbk("/djmusic/" + demo::MediaPathOfSong(116717) + ".mp4");
        QTRY_VERIFY_WITH_TIMEOUT(MediaHostSaw(target), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(player->MediaStatus() == QMediaPlayer::LoadedMedia ||
                                     player->MediaStatus() == QMediaPlayer::BufferedMedia ||
                                     player->MediaStatus() == QMediaPlayer::EndOfMedia,
                                 15000);
        QVERIFY(!player->InErrorState());
    }
};

}  // namespace djfetch

DJFETCH_UI_TEST_MAIN(djfetch::FailureDisplayTest)
#include "failure_display_test.moc"
