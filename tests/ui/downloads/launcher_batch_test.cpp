// The launcher's progress over a batch of downloads on the real window and the demo site, heard
// on a private session bus as a dock hears it: six downloads, three at a time, the first three
// held part-way and the others held before their first byte. The figure never goes back while
// any of the six is unfinished, and is cleared once none is.

#include <QApplication>
#include <QtTest>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "demo_site.h"
#include "demo_window.h"
#include "desktop/launcher_listener.h"
#include "desktop/private_bus.h"
#include "ui/desktop/dbus_desktop_services.h"
#include "ui/downloads/downloads_model.h"
#include "ui/downloads/downloads_window.h"
#include "ui/main_window/track_list_view.h"
#include "ui_test_main.h"

namespace djfetch {

namespace {

using namespace std::chrono_literals;

constexpr int kSmallCategory = 9;  // 交谊舞曲: 45 tracks
constexpr int kLongWaitMs = 30000;

std::string MediaTarget(int64_t id) {
    return "/djmusic/" + demo::MediaPathOfSong(id) + ".mp4";
}

}  // namespace

class LauncherBatchTest : public QObject {
    Q_OBJECT

private slots:
    void theBatchsProgressNeverGoesBack() {
        PrivateBus bus;
        QVERIFY(bus.Started());
        LauncherListener dock;
        QVERIFY(dock.Listen(bus.Connect("dock")));
        // No throttle: the dock hears every change the window reports.
        DbusDesktopServices desktop(bus.Connect("app"), {24h, 0ms}, [](const QUrl&) {});
        DemoWindow demo(WindowEvents{}, &desktop);
        QVERIFY(demo.Ok());
        QVERIFY(QTest::qWaitForWindowExposed(&demo.Window()));
        QVERIFY(demo.ShowCategory(kSmallCategory));

        // Six tracks whose media the site can hold (plain ASCII paths).
        const std::vector<demo::DemoTrack> tracks = demo::CategoryTracks(kSmallCategory);
        std::vector<int> rows;
        for (int row = 0; rows.size() < 6; ++row) {
            if (tracks[size_t(row)].id % 4 != 2) {
                rows.push_back(row);
            }
        }
        const auto partWay = std::make_shared<demo::Gate>();
        const auto atStart = std::make_shared<demo::Gate>();
        for (size_t i = 0; i < rows.size(); ++i) {
            demo::Fault hold;
            hold.holdAfterBytes = i < 3 ? 4096 : 0;
            hold.gate = i < 3 ? partWay : atStart;
            demo.Site().SetFault(MediaTarget(tracks[size_t(rows[i])].id), hold);
        }

        auto* list = demo.Find<TrackListView>("trackList");
        list->setFocus();
        for (const int row : rows) {
            list->selectionModel()->select(list->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        list->selectionModel()->setCurrentIndex(list->model()->index(rows[0], 0),
                                                QItemSelectionModel::NoUpdate);
        QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);

        DownloadsModel& model = demo.Window().Downloads().Model();
        const auto rowsIn = [&](JobState state) {
            int count = 0;
            for (int r = 0; r < model.rowCount(); ++r) {
                count += model.Row(r).state == state && model.Row(r).receivedBytes > 0 ? 1 : 0;
            }
            return count;
        };
        const auto heard = [&](qint64 count) {
            return !dock.updates.isEmpty() &&
                   dock.updates.back().properties.value("count").toLongLong() == count;
        };
        // Three part-way, three waiting: the figure is under a half.
        QTRY_COMPARE_WITH_TIMEOUT(rowsIn(JobState::kRunning), 3, kLongWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(heard(6), kLongWaitMs);
        partWay->Open();
        // Three complete; the other three have started, their bytes held back.
        QTRY_COMPARE_WITH_TIMEOUT(rowsIn(JobState::kComplete), 3, kLongWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(heard(3), kLongWaitMs);
        atStart->Open();
        QTRY_VERIFY_WITH_TIMEOUT(
            !dock.updates.isEmpty() &&
                !dock.updates.back().properties.value("count-visible").toBool(),
            kLongWaitMs);

        double last = 0;
        int shown = 0;
        for (const LauncherListener::Update& update : dock.updates) {
            if (!update.properties.value("count-visible").toBool()) {
                continue;  // the clears at start and at the end
            }
            const double progress = update.properties.value("progress").toDouble();
            QVERIFY2(progress >= last, qPrintable(QString("%1 after %2").arg(progress).arg(last)));
            QVERIFY(update.properties.value("progress-visible").toBool());
            last = progress;
            ++shown;
        }
        QVERIFY(shown >= 2);
        QVERIFY(last >= 0.5);  // three of six were complete
    }
};

}  // namespace djfetch

DJFETCH_UI_TEST_MAIN(djfetch::LauncherBatchTest)
#include "launcher_batch_test.moc"
