// The whole road on the real window and the demo site: choose a category, preview a track
// (the media host sees the player's request), download another and watch it finish.

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/app_state.h"
#include "demo_site.h"
#include "find_control.h"
#include "http/web_request.h"
#include "text/charset.h"
#include "ui/main_window/main_window.h"
#include "ui_test_main.h"

namespace djfetch {

class EndToEndTest : public QObject {
    Q_OBJECT

private:
    // Returns true once any recorded request to the host named "media" has a target that, after
    // percent-decoding, equals gbkTarget byte for byte. The player sends the GBK path
    // percent-encoded, so comparing the raw targets would miss any non-ASCII path.
    static bool MediaHostSaw(const demo::DemoSite& site, const QByteArray& gbkTarget) {
        for (const demo::RecordedRequest& request : site.Requests()) {
            if (request.host == "media" &&
                QByteArray::fromPercentEncoding(QByteArray::fromStdString(request.target)) ==
                    gbkTarget) {
                return true;
            }
        }
        return false;
    }

    // Reads in binary mode so the bytes compare exactly with the served body. A file that cannot
    // be opened gives an empty string, which cannot pass the later comparison because the expected
    // body is checked to be non-empty.
    static std::string ReadWholeFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private slots:
    void chooseCategoryPreviewAndDownload() {
        demo::DemoSite site;
        QVERIFY(site.Ok());
        // The download folder has a non-ASCII name and is created before the window exists. It
        // reaches SiteConfig converted to GB18030, so the whole path conversion is part of what
        // the test covers.
        QTemporaryDir programDirectory;
        QVERIFY(programDirectory.isValid());
        const std::filesystem::path programPath(programDirectory.path().toStdString());
        std::filesystem::create_directories(programPath / "下载");
        const SiteConfig config{site.SiteBaseUrl(), site.MediaBaseUrl(),
                                Utf8ToGb18030((programPath / "下载").string())};

        // Globals are set up before the window is built and released only after the window is
        // destroyed.
        AppState state;
        InitGlobals(state);
        auto window = std::make_unique<MainWindow>(state, config);
        window->Open();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        // Choose "电音嗨曲" in the combo box as the user does.
        constexpr int kCategory = 3;
        auto* combo = FindControl<QComboBox>(*window, "categoryCombo");
        // Opens the popup and clicks the item with the mouse, so the choice goes through the same
        // signals a user's choice does rather than a direct setCurrentIndex.
        combo->showPopup();
        QAbstractItemView* items = combo->view();
        QTRY_VERIFY(items->isVisible());
        QTest::mouseClick(items->viewport(), Qt::LeftButton, {},
                          items->visualRect(items->model()->index(kCategory, 0)).center());
        const std::vector<demo::DemoTrack> tracks = demo::CategoryTracks(kCategory);
        QVERIFY(tracks.size() >= 2);
        auto* list = FindControl<QTableView>(*window, "trackList");
        // A retrying compare, because the rows arrive only after the category page is fetched from
        // the demo site. Matching the row count and the first name against CategoryTracks checks
        // that the list mirrors the site.
        QTRY_COMPARE(list->model()->rowCount(), static_cast<int>(tracks.size()));
        QCOMPARE(list->model()->index(0, 0).data().toString(),
                 QString::fromStdString(tracks[0].name));

        // Clicks the centre of the row's first cell on the viewport, where the view takes its
        // mouse events.
        auto clickRow = [list](int row, Qt::MouseButton button) {
            const QRect cell = list->visualRect(list->model()->index(row, 0));
            QTest::mouseClick(list->viewport(), button, {}, cell.center());
        };

        // A left click previews: the player asks the media host for the track's file.
        site.ClearRequests();
        clickRow(0, Qt::LeftButton);
        const QByteArray previewTarget = QByteArray::fromStdString(
            Utf8ToGbk("/djmusic/" + demo::MediaPathOfSong(tracks[0].id) + ".mp4"));
        QTRY_VERIFY_WITH_TIMEOUT(MediaHostSaw(site, previewTarget), 15000);
        // The expected URL joins the base to "djmusic/" with no leading slash, so the media base
        // URL must end with one.
        QCOMPARE(state.mediaUrl,
                 config.mediaBaseUrl +
                     Utf8ToGbk("djmusic/" + demo::MediaPathOfSong(tracks[0].id) + ".mp4"));

        // A right click downloads another track into the folder beside the program.
        clickRow(1, Qt::RightButton);
        // Only the song path is converted here. The ASCII parts are the same bytes in GBK, so this
        // matches the fully converted form used for the preview.
        const Text mediaUrl = config.mediaBaseUrl + "djmusic/" +
                              Utf8ToGbk(demo::MediaPathOfSong(tracks[1].id)) + ".mp4";
        QCOMPARE(state.mediaUrl, mediaUrl);
        auto* status = FindControl<QLabel>(*window, "statusLabel");
        // Waits up to 30 s for the finished status. It then checks the size suffix and that the
        // progress bar has been reset to 0.
        QTRY_VERIFY_WITH_TIMEOUT(status->text().startsWith("下载完成...  已下载 100%   "), 30000);
        QVERIFY(status->text().endsWith("KB"));
        QCOMPARE(FindControl<QProgressBar>(*window, "progressBar")->value(), 0);

        // The state holds the file name in GBK, so it is converted to UTF-8 to build the path on
        // disk.
        const std::filesystem::path file = programPath / "下载" / GbkToUtf8(state.downloadFileName);
        // Fetches the same URL independently and compares it with the saved file, so a truncated
        // or corrupted download fails.
        const std::string expected = WebRequest(mediaUrl);
        QVERIFY(!expected.empty());
        QCOMPARE(ReadWholeFile(file), expected);

        // The window goes before ReleaseGlobals, so nothing it owns outlives the globals it was
        // built on.
        window.reset();
        ReleaseGlobals(state);
    }
};

}  // namespace djfetch

DJFETCH_UI_TEST_MAIN(djfetch::EndToEndTest)
#include "end_to_end_test.moc"
