// The wording of notices: single endings, merged ones, failures first, long lists cut short.

#include <QtTest>

#include "ui/desktop/notice_text.h"
#include "ui_test_main.h"

using namespace djfetch;

class NoticeTextTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives endings in the order they came and the summary and body ComposeNotice must
    // return for them; x and y are repeated where a case needs more entries than there are
    // distinct endings.
    void Composes_data() {
        QTest::addColumn<QList<DownloadEnding>>("endings");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");
        const DownloadEnding a{"A", true, {}};
        const DownloadEnding b{"B", true, {}};
        const DownloadEnding c{"C", true, {}};
        const DownloadEnding d{"D", true, {}};
        const DownloadEnding x{"X", false, "连接超时"};
        const DownloadEnding y{"Y", false, {}};
        // f and g are completed endings with foundInFolder set: they are counted apart from plain
        // completions, as "done and found" shows, with completions listed before them whatever the
        // input order.
        const DownloadEnding f{"F", true, {}, /*foundInFolder=*/true};
        const DownloadEnding g{"G", true, {}, /*foundInFolder=*/true};
        QTest::newRow("one done") << QList{a} << "下载完成"
                                  << "A";
        QTest::newRow("one failed") << QList{x} << "下载失败"
                                    << "X（连接超时）";
        QTest::newRow("failed, no reason") << QList{y} << "下载失败"
                                           << "Y";
        QTest::newRow("all done") << QList{a, b, c} << "3 个下载已完成"
                                  << "A、B、C";
        // Four completions, more than the three names the body lists: the first three are named in
        // order, then the total, so A, B, C and then 4.
        QTest::newRow("many done") << QList{a, b, c, d} << "4 个下载已完成"
                                   << "A、B、C 等 4 个";
        QTest::newRow("all failed") << QList{x, y} << "2 个下载失败"
                                    << "X（连接超时）\nY";
        // Five failures: the first three get a line each, with a reason where there is one, and
        // the last line counts the two not shown.
        QTest::newRow("many failed") << QList{x, y, x, y, x} << "5 个下载失败"
                                     << "X（连接超时）\nY\nX（连接超时）\n另有 2 个失败";
        // The failure comes first in the body even though it ended between the two completions,
        // which follow on one line of their own.
        QTest::newRow("mixed, failures first") << QList{a, x, b} << "2 个下载已完成，1 个失败"
                                               << "X（连接超时）\n已完成：A、B";
        QTest::newRow("one found in the folder") << QList{f} << "已在下载文件夹"
                                                 << "F";
        QTest::newRow("done and found") << QList{f, a, g} << "1 个下载已完成，2 个已在下载文件夹"
                                        << "已完成：A\n已在下载文件夹：F、G";
        // The list of found files is cut after three names the same way as completions are.
        QTest::newRow("all found") << QList{f, g, f, g} << "4 个已在下载文件夹"
                                   << "已在下载文件夹：F、G、F 等 4 个";
        QTest::newRow("failed and found") << QList{g, x} << "1 个下载失败，1 个已在下载文件夹"
                                          << "X（连接超时）\n已在下载文件夹：G";
    }
    void Composes() {
        QFETCH(QList<DownloadEnding>, endings);
        const NoticeText text = ComposeNotice(endings);
        QTEST(text.summary, "summary");
        QTEST(text.body, "body");
        // anyFailed is checked against the input itself: true as soon as one ending is not ok, so
        // found endings never count as failures.
        QCOMPARE(text.anyFailed,
                 std::any_of(endings.begin(), endings.end(), [](auto& e) { return !e.ok; }));
    }
};

DJFETCH_UI_TEST_MAIN(NoticeTextTest)
#include "notice_text_test.moc"
