// The downloads window's parts that need no window: where it first opens beside the main
// window, and the batch progress the launcher shows.

#include <QtTest>
#include <algorithm>
#include <vector>

#include "ui/downloads/batch_progress.h"
#include "ui/downloads/window_placement.h"
#include "ui_test_main.h"

using namespace djfetch;

namespace {

// The size the placement tries first, and the smallest it may shrink to; every expected rectangle
// below is one of these or lies between them.
const QSize kWanted(650, 380);
const QSize kMinimum(560, 300);
// The main window at (50, 50), 612 by 293, so its right edge is x 661 and its bottom edge y 342.
const QRect kMainAt50(50, 50, 612, 293);

// The main window's track list and category box, which the downloads window leaves clear.
std::vector<QRect> KeepClear(const QRect& owner) {
    // Offsets are from the owner's top left corner, so the rectangles move with it; the two never
    // overlap, so Covered counts no area twice.
    return {QRect(owner.left() + 288, owner.top() + 65, 320, 224),
            QRect(owner.left() + 392, owner.top() + 40, 104, 20)};
}

// Sums the area the placed window shares with each rectangle to keep clear; qint64 holds the
// products of widths and heights, and an empty intersection adds nothing.
qint64 Covered(const QRect& placed, const std::vector<QRect>& clear) {
    qint64 area = 0;
    for (const QRect& part : clear) {
        const QRect both = placed.intersected(part);
        area += both.isEmpty() ? 0 : qint64(both.width()) * both.height();
    }
    return area;
}

// The main window centred on `screen`.
QRect Centred(const QRect& screen) {
    // QRect::center rounds down, so on an 800 by 600 screen the centre is (399, 299) and the owner
    // lands at (94, 153).
    QRect owner(0, 0, 612, 293);
    owner.moveCenter(screen.center());
    return owner;
}

// Waiting and Failed rows carry 0 received of a total of -1, Complete rows 100 of 100, so a
// finished row counts as one whole share.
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
        // The owner's right edge is 661 and the window starts at 670, leaving an 8-pixel gap; 670
        // + 650 = 1320 fits in 1366.
        QTest::newRow("right, the wanted size")
            << QRect(0, 0, 1366, 768) << kMainAt50 << QRect(670, 50, 650, 380);
        // Same gap, but 1280 - 670 leaves only 610, still above the 560 minimum, so the width
        // shrinks instead of the side being given up.
        QTest::newRow("right, narrower")
            << QRect(0, 0, 1280, 768) << kMainAt50 << QRect(670, 50, 610, 380);
        // The right side has too little room; below starts at 20 + 293 + 8 = 321, and x slides
        // from 400 to 1024 - 650 = 374 so the window stays on the screen.
        QTest::newRow("below, moved up no further than the screen")
            << QRect(0, 0, 1024, 768) << QRect(400, 20, 612, 293) << QRect(374, 321, 650, 380);
        // Left of an owner at x 700: 700 - 8 - 650 = 42.
        QTest::newRow("left") << QRect(0, 0, 1366, 768) << QRect(700, 300, 612, 293)
                              << QRect(42, 300, 650, 380);
        // Above an owner at y 600: 600 - 8 - 380 = 212.
        QTest::newRow("above") << QRect(0, 0, 900, 1000) << QRect(100, 600, 612, 293)
                               << QRect(100, 212, 650, 380);
        QTest::newRow("1366 x 768, upper left corner")
            << QRect(0, 0, 1366, 768) << QRect(0, 0, 612, 293) << QRect(620, 0, 650, 380);
        // Left gives x 668 - 8 - 650 = 10; aligned with the owner's top, 507 + 380 would pass 800,
        // so y is pulled up to 800 - 380 = 420.
        QTest::newRow("1280 x 800, lower right corner")
            << QRect(0, 0, 1280, 800) << QRect(668, 507, 612, 293) << QRect(10, 420, 650, 380);
        // Only 404 pixels on the right, so it goes below at 293 + 8 = 301.
        QTest::newRow("1024 x 768, upper left corner")
            << QRect(0, 0, 1024, 768) << QRect(0, 0, 612, 293) << QRect(0, 301, 650, 380);
        // Neither side has 560 pixels, so it goes above at 475 - 8 - 380 = 87, with x pulled from
        // 412 to 374.
        QTest::newRow("1024 x 768, lower right corner")
            << QRect(0, 0, 1024, 768) << QRect(412, 475, 612, 293) << QRect(374, 87, 650, 380);
        // Negative coordinates work the same way: -1800 + 612 + 8 = -1180.
        QTest::newRow("a second screen on the left")
            << QRect(-1920, 0, 1920, 1080) << QRect(-1800, 100, 612, 293)
            << QRect(-1180, 100, 650, 380);
    }
    void placedBesideTheOwner() {
        QFETCH(QRect, screen);
        QFETCH(QRect, owner);
        QFETCH(QRect, expected);
        // Beyond the exact rectangle, the window must never overlap the owner and must lie wholly
        // on the screen.
        const QRect placed = PlaceBeside(owner, KeepClear(owner), kWanted, kMinimum, screen);
        QCOMPARE(placed, expected);
        QVERIFY(!placed.intersects(owner));
        QVERIFY(screen.contains(placed));
    }

    // No side has the room: the smallest window, where it covers nothing of the list and the
    // box (slid along the main window to the screen's edges and corners), else the least of
    // them; between such spots, the one covering the least of the main window.
    void withNoRoomBesideItLeavesTheListAndTheBoxClear_data() {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("owner");
        QTest::addColumn<QRect>("expected");
        // The area of the list and the box the placed window still covers, as Covered computes it.
        QTest::addColumn<qint64>("covered");
        QTest::newRow("1366 x 768, centred: the lower left corner")
            << QRect(0, 0, 1366, 768) << Centred(QRect(0, 0, 1366, 768)) << QRect(0, 468, 560, 300)
            << qint64(0);
        QTest::newRow("1280 x 800, centred")
            << QRect(0, 0, 1280, 800) << Centred(QRect(0, 0, 1280, 800)) << QRect(0, 500, 560, 300)
            << qint64(0);
        QTest::newRow("1366 x 768, a panel on the left")
            << QRect(64, 0, 1302, 768) << QRect(409, 237, 612, 293) << QRect(64, 468, 560, 300)
            << qint64(0);
        QTest::newRow("1024 x 768, centred: the upper left corner")
            << QRect(0, 0, 1024, 768) << Centred(QRect(0, 0, 1024, 768)) << QRect(0, 0, 560, 300)
            << qint64(0);
        QTest::newRow("800 x 600, upper left corner: below, closer than the gap")
            << QRect(0, 0, 800, 600) << QRect(0, 0, 612, 293) << QRect(48, 297, 560, 300)
            << qint64(0);
        QTest::newRow("800 x 600, lower right corner: above, closer than the gap")
            << QRect(0, 0, 800, 600) << QRect(188, 307, 612, 293) << QRect(236, 7, 560, 300)
            << qint64(0);
        // The first rectangle to keep clear spans x 338 to 657 and y 115 to 338; the placed window
        // meets it over x 338 to 559 and y 300 to 338, 222 by 39 = 8658.
        QTest::newRow("800 x 600 at (50, 50): too small, the least covered")
            << QRect(0, 0, 800, 600) << kMainAt50 << QRect(0, 300, 560, 300) << qint64(8658);
        // With the owner at (94, 153), the list part overlapped is 178 by 82 = 14596 and the box
        // part 74 by 20 = 1480, together 16076.
        QTest::newRow("800 x 600, centred: too small, the least covered")
            << QRect(0, 0, 800, 600) << Centred(QRect(0, 0, 800, 600)) << QRect(0, 0, 560, 300)
            << qint64(16076);
    }
    void withNoRoomBesideItLeavesTheListAndTheBoxClear() {
        QFETCH(QRect, screen);
        QFETCH(QRect, owner);
        QFETCH(QRect, expected);
        QFETCH(qint64, covered);
        const QRect placed = PlaceBeside(owner, KeepClear(owner), kWanted, kMinimum, screen);
        QCOMPARE(placed, expected);
        QCOMPARE(Covered(placed, KeepClear(owner)), covered);
        QVERIFY(screen.contains(placed));
    }

    // Wherever the main window stands on the four screens, the window stays on the screen at
    // least at its minimum; where no side has the room, it covers nothing of the list and the
    // box when some spot of that size on the screen would not, and else no more than any such
    // spot (the spots tried every 8 pixels).
    void smallScreensAtEveryPosition() {
        for (const QRect& screen : {QRect(0, 0, 800, 600), QRect(0, 0, 1024, 768),
                                    QRect(0, 0, 1280, 800), QRect(0, 0, 1366, 768)}) {
            // The owner moves in steps of 16 and stays wholly on the screen, its right edge at
            // most screen.right().
            for (int x = screen.left(); x + 612 <= screen.right() + 1; x += 16) {
                for (int y = screen.top(); y + 293 <= screen.bottom() + 1; y += 16) {
                    const QRect owner(x, y, 612, 293);
                    const std::vector<QRect> clear = KeepClear(owner);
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
                    // An owner left uncovered is taken to mean the window found room on some side,
                    // where the size rules above already hold.
                    if (!placed.intersects(owner)) {
                        continue;  // a side had the room
                    }
                    // Once it overlaps the owner, the window must be exactly the minimum size,
                    // since the search below only tries spots of 560 by 300.
                    QCOMPARE(placed.size(), kMinimum);
                    qint64 least = -1;
                    // A brute-force search over minimum-size spots every 8 pixels; the placement
                    // must cover no more than the best of them, though spots between grid points
                    // are not tried.
                    for (int px = screen.left(); px + 560 <= screen.right() + 1; px += 8) {
                        for (int py = screen.top(); py + 300 <= screen.bottom() + 1; py += 8) {
                            const qint64 spot = Covered(QRect(px, py, 560, 300), clear);
                            least = least < 0 ? spot : std::min(least, spot);
                        }
                    }
                    QVERIFY2(Covered(placed, clear) <= least, qPrintable(where));
                }
            }
        }
    }

    // Each report of a batch; a row's progress is its share, every download counts alike.
    void batchProgressOnlyMovesForward_data() {
        QTest::addColumn<std::vector<std::vector<BatchRow>>>("ticks");
        QTest::addColumn<std::vector<double>>("progress");
        QTest::addColumn<std::vector<int>>("unfinished");
        // Shares per tick: (0.5 + 0.5) / 4 = 0.25, then 2 / 4 = 0.5, then 3.5 / 4 = 0.875; once
        // nothing is unfinished the figure reads 0.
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
        // The retry would drop the figure to (0 + 0.2) / 2 = 0.1, so it stays at 0.5; later (0.9 +
        // 0.2) / 2 = 0.55 is higher and shows.
        QTest::newRow("a failure counts as done; its retry cannot take the figure back")
            << std::vector<std::vector<BatchRow>>{{Running(1, 0, 100), Running(2, 0, 100)},
                                                  {Failed(1), Running(2, 0, 100)},
                                                  {Waiting(1), Running(2, 20, 100)},
                                                  {Running(1, 90, 100), Running(2, 20, 100)}}
            << std::vector<double>{0, 0.5, 0.5, 0.55} << std::vector<int>{2, 1, 2, 2};
        // Adding a waiting row would give (0.8 + 0) / 2 = 0.4, so 0.8 holds; then (1 + 0.6) / 2 =
        // 0.8.
        QTest::newRow("a late download joins the batch without a step back")
            << std::vector<std::vector<BatchRow>>{{Running(1, 80, 100)},
                                                  {Running(1, 80, 100), Waiting(2)},
                                                  {Complete(1), Running(2, 60, 100)}}
            << std::vector<double>{0.8, 0.8, 0.8} << std::vector<int>{1, 2, 1};
        // Job 9 was complete before the batch began, so only jobs 1 and 2 count; after job 1
        // leaves the list, its share still gives (1 + 0) / 2 = 0.5.
        QTest::newRow("a cleared row keeps its share; rows ended before the batch are not in it")
            << std::vector<std::vector<BatchRow>>{{Complete(9), Running(1, 0, 100), Waiting(2)},
                                                  {Complete(9), Complete(1), Waiting(2)},
                                                  {Waiting(2)}}
            << std::vector<double>{0, 0.5, 0.5} << std::vector<int>{2, 1, 1};
        // After a tick with nothing unfinished, job 1 is no longer counted, so the new batch reads
        // 0.1 from job 2 alone.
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
        // One BatchProgress takes every tick in order, since each figure depends on what the ticks
        // before it reported.
        BatchProgress batch;
        for (size_t tick = 0; tick < ticks.size(); ++tick) {
            const BatchReport report = batch.Next(ticks[tick]);
            // The figures are doubles, so they are compared within 1e-9 rather than exactly.
            QVERIFY2(qAbs(report.progress - progress[tick]) < 1e-9,
                     qPrintable(QString("tick %1: %2").arg(tick).arg(report.progress)));
            QCOMPARE(report.unfinished, unfinished[tick]);
        }
    }
};

DJFETCH_UI_TEST_MAIN(DownloadsPartsTest)
#include "downloads_parts_test.moc"
