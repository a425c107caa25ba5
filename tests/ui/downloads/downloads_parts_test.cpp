// The downloads window's parts that need no window: where it first opens beside the main
// window, and the batch progress the launcher shows.

#include <QtTest>
#include <vector>

#include "ui/downloads/batch_progress.h"
#include "ui/downloads/window_placement.h"
#include "ui_test_main.h"

using namespace djfetch;

namespace {

const QSize kWanted(650, 380);
const QSize kMinimum(560, 300);
const QRect kMainAt50(50, 50, 612, 293);

// The main window's track list and category box, which the downloads window leaves clear.
QRect KeepClear(const QRect& owner) {
    return QRect(owner.left() + 288, owner.top() + 40, 320, 249);
}

qint64 Covered(const QRect& placed, const QRect& clear) {
    const QRect both = placed.intersected(clear);
    return both.isEmpty() ? 0 : qint64(both.width()) * both.height();
}

BatchRow Waiting(JobId job) {
    return {job, JobState::kQueued, 0, -1};
}
BatchRow Running(JobId job, qint64 received, qint64 total) {
    return {job, JobState::kRunning, received, total};
}
BatchRow Complete(JobId job) {
    return {job, JobState::kComplete, 100, 100};
}
BatchRow Failed(JobId job) {
    return {job, JobState::kFailed, 0, -1};
}

}  // namespace

class DownloadsPartsTest : public QObject {
    Q_OBJECT

private slots:
    void placedBesideTheOwner_data() {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("owner");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("right, the wanted size")
            << QRect(0, 0, 1366, 768) << kMainAt50 << QRect(670, 50, 650, 380);
        QTest::newRow("right, narrower")
            << QRect(0, 0, 1280, 768) << kMainAt50 << QRect(670, 50, 610, 380);
        QTest::newRow("below, moved up no further than the screen")
            << QRect(0, 0, 1024, 768) << QRect(400, 20, 612, 293) << QRect(374, 321, 650, 380);
        QTest::newRow("left") << QRect(0, 0, 1366, 768) << QRect(700, 300, 612, 293)
                              << QRect(42, 300, 650, 380);
        QTest::newRow("above") << QRect(0, 0, 900, 1000) << QRect(100, 600, 612, 293)
                               << QRect(100, 212, 650, 380);
        QTest::newRow("a second screen on the left")
            << QRect(-1920, 0, 1920, 1080) << QRect(-1800, 100, 612, 293)
            << QRect(-1180, 100, 650, 380);
    }
    void placedBesideTheOwner() {
        QFETCH(QRect, screen);
        QFETCH(QRect, owner);
        QFETCH(QRect, expected);
        const QRect placed = PlaceBeside(owner, KeepClear(owner), kWanted, kMinimum, screen);
        QCOMPARE(placed, expected);
        QVERIFY(!placed.intersects(owner));
        QVERIFY(screen.contains(placed));
    }

    // No side has the room: the smallest window, over the player's side of the main window;
    // where even that does not fit, the position covering the least of the list.
    void withNoRoomBesideItCoversOnlyThePlayerSide_data() {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("owner");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("laptop, centred")
            << QRect(0, 0, 1366, 768) << QRect(377, 237, 612, 293) << QRect(97, 237, 560, 300);
        QTest::newRow("1280 x 800, centred")
            << QRect(0, 0, 1280, 800) << QRect(334, 253, 612, 293) << QRect(54, 253, 560, 300);
        QTest::newRow("laptop, a panel on the left")
            << QRect(64, 0, 1302, 768) << QRect(409, 237, 612, 293) << QRect(129, 237, 560, 300);
        QTest::newRow("800 x 600: too small, the list's last rows covered")
            << QRect(0, 0, 800, 600) << kMainAt50 << QRect(50, 300, 560, 300);
        QTest::newRow("1024 x 768 centred: too small, the list's header covered")
            << QRect(0, 0, 1024, 768) << QRect(206, 237, 612, 293) << QRect(206, 0, 560, 300);
    }
    void withNoRoomBesideItCoversOnlyThePlayerSide() {
        QFETCH(QRect, screen);
        QFETCH(QRect, owner);
        QFETCH(QRect, expected);
        const QRect placed = PlaceBeside(owner, KeepClear(owner), kWanted, kMinimum, screen);
        QCOMPARE(placed, expected);
        QVERIFY(screen.contains(placed));
    }

    // Wherever the main window stands on the small screens, the window stays on the screen at
    // its minimum, and covers none of the list when some position of that size would not.
    void smallScreensAtEveryPosition() {
        for (const QRect& screen :
             {QRect(0, 0, 800, 600), QRect(0, 0, 1024, 768), QRect(0, 0, 1366, 768)}) {
            for (int x = screen.left(); x + 612 <= screen.right() + 1; x += 16) {
                for (int y = screen.top(); y + 293 <= screen.bottom() + 1; y += 16) {
                    const QRect owner(x, y, 612, 293);
                    const QRect clear = KeepClear(owner);
                    const QRect placed = PlaceBeside(owner, clear, kWanted, kMinimum, screen);
                    const QString where = QString("screen %1x%2, main window at %3,%4")
                                              .arg(screen.width())
                                              .arg(screen.height())
                                              .arg(x)
                                              .arg(y);
                    QVERIFY2(screen.contains(placed), qPrintable(where));
                    QVERIFY2(
                        placed.width() >= kMinimum.width() && placed.height() >= kMinimum.height(),
                        qPrintable(where));
                    if (!placed.intersects(owner)) {
                        continue;  // a side had the room
                    }
                    QCOMPARE(placed.size(), kMinimum);
                    // Some spot of the minimum size beside the list, on the screen, is free.
                    bool freeSpot = false;
                    for (int px = screen.left(); px + 560 <= screen.right() + 1 && !freeSpot;
                         px += 8) {
                        for (int py = screen.top(); py + 300 <= screen.bottom() + 1; py += 8) {
                            const QRect spot = QRect(px, py, 560, 300)
                                                   .adjusted(-kPlacementGap, -kPlacementGap,
                                                             kPlacementGap, kPlacementGap);
                            if (!spot.intersects(clear)) {
                                freeSpot = true;
                                break;
                            }
                        }
                    }
                    if (freeSpot) {
                        QVERIFY2(Covered(placed, clear) == 0, qPrintable(where));
                    }
                }
            }
        }
    }

    // Each report of a batch; a row's progress is its share, every download counts alike.
    void batchProgressOnlyMovesForward_data() {
        QTest::addColumn<std::vector<std::vector<BatchRow>>>("ticks");
        QTest::addColumn<std::vector<double>>("progress");
        QTest::addColumn<std::vector<int>>("unfinished");
        QTest::newRow("next three start after the first three")
            << std::vector<std::vector<BatchRow>>{{Running(1, 50, 100), Running(2, 50, 100),
                                                   Waiting(3), Waiting(4)},
                                                  {Complete(1), Complete(2), Running(3, 0, 100),
                                                   Running(4, 0, 100)},
                                                  {Complete(1), Complete(2), Complete(3),
                                                   Running(4, 50, 100)},
                                                  {Complete(1), Complete(2), Complete(3),
                                                   Complete(4)}}
            << std::vector<double>{0.25, 0.5, 0.875, 0} << std::vector<int>{4, 2, 1, 0};
        QTest::newRow("a failure counts as done; its retry cannot take the figure back")
            << std::vector<std::vector<BatchRow>>{{Running(1, 0, 100), Running(2, 0, 100)},
                                                  {Failed(1), Running(2, 0, 100)},
                                                  {Waiting(1), Running(2, 20, 100)},
                                                  {Running(1, 90, 100), Running(2, 20, 100)}}
            << std::vector<double>{0, 0.5, 0.5, 0.55} << std::vector<int>{2, 1, 2, 2};
        QTest::newRow("a late download joins the batch without a step back")
            << std::vector<std::vector<BatchRow>>{{Running(1, 80, 100)},
                                                  {Running(1, 80, 100), Waiting(2)},
                                                  {Complete(1), Running(2, 60, 100)}}
            << std::vector<double>{0.8, 0.8, 0.8} << std::vector<int>{1, 2, 1};
        QTest::newRow("a cleared row keeps its share; rows ended before the batch are not in it")
            << std::vector<std::vector<BatchRow>>{{Complete(9), Running(1, 0, 100), Waiting(2)},
                                                  {Complete(9), Complete(1), Waiting(2)},
                                                  {Waiting(2)}}
            << std::vector<double>{0, 0.5, 0.5} << std::vector<int>{2, 1, 1};
        QTest::newRow("a new batch starts from nothing")
            << std::vector<std::vector<BatchRow>>{{Running(1, 90, 100)},
                                                  {Complete(1)},
                                                  {Complete(1), Running(2, 10, 100)}}
            << std::vector<double>{0.9, 0, 0.1} << std::vector<int>{1, 0, 1};
    }
    void batchProgressOnlyMovesForward() {
        QFETCH(std::vector<std::vector<BatchRow>>, ticks);
        QFETCH(std::vector<double>, progress);
        QFETCH(std::vector<int>, unfinished);
        BatchProgress batch;
        for (size_t tick = 0; tick < ticks.size(); ++tick) {
            const BatchReport report = batch.Next(ticks[tick]);
            QVERIFY2(qAbs(report.progress - progress[tick]) < 1e-9,
                     qPrintable(QString("tick %1: %2").arg(tick).arg(report.progress)));
            QCOMPARE(report.unfinished, unfinished[tick]);
        }
    }
};

DJFETCH_UI_TEST_MAIN(DownloadsPartsTest)
#include "downloads_parts_test.moc"
