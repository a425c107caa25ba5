// Names as shown and read: the site's inline markup dropped, character references decoded,
// and everything that only looks a little like either left as the site wrote it.

#include <QtTest>

#include "ui/skin/plain_name.h"
#include "ui_test_main.h"

using namespace djfetch;

// Each row of nameAsShown_data is run once through nameAsShown, so adding a case only means adding
// a row.
class PlainNameTest : public QObject {
    Q_OBJECT

private slots:
    void nameAsShown_data() {
        QTest::addColumn<QString>("marked");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "DJ阿超 - 午夜星光（车载版）"
                               << "DJ阿超 - 午夜星光（车载版）";
        QTest::newRow("bold new") << "<b>新</b>DJ默涵 - 城市霓虹"
                                  << "新DJ默涵 - 城市霓虹";
        QTest::newRow("tag with attributes") << "<font color=\"red\">热</font>A"
                                             << "热A";
        // Tag names match without regard to case, and a self-closing line break leaves nothing
        // behind, not even a space.
        QTest::newRow("upper-case tag and line break") << "<B>A</B><br/>B"
                                                       << "AB";
        QTest::newRow("comment") << "A<!-- x -->B"
                                 << "AB";
        QTest::newRow("named references") << "Drum &amp; Bass &lt;Mix&gt; &quot;1&quot; &apos;"
                                          << "Drum & Bass <Mix> \"1\" '";
        QTest::newRow("nbsp") << "A&nbsp;B"
                              << "A B";
        // Decimal and hex references both decode, with the hex marker in either case.
        QTest::newRow("numeric references") << "&#26032;&#x6B4C;&#X21;"
                                            << "新歌!";
        // Decoding never creates a tag, so the decoded "<b>" survives as text.
        QTest::newRow("decoded < is no tag") << "&lt;b&gt;x"
                                             << "<b>x";
        QTest::newRow("a less-than in a title") << "A < B > C"
                                                << "A < B > C";
        // A "<" with no closing ">" is not markup, so the text stays as written.
        QTest::newRow("a tag never closed") << "A <b B"
                                            << "A <b B";
        QTest::newRow("a lone ampersand") << "R&B 舞曲"
                                          << "R&B 舞曲";
        // Only a fixed set of names is decoded; any other reference is kept as written.
        QTest::newRow("unknown reference") << "&copy; &bogus;"
                                           << "&copy; &bogus;";
        // References to control characters stay undecoded.
        QTest::newRow("control character reference") << "A&#0;B&#1;"
                                                     << "A&#0;B&#1;";
        // Decoding runs once, so "&amp;amp;" becomes "&amp;" and not "&".
        QTest::newRow("double-escaped") << "&amp;amp;"
                                        << "&amp;";
    }
    void nameAsShown() {
        QFETCH(QString, marked);
        QFETCH(QString, shown);
        QCOMPARE(PlainName(marked), shown);
    }
};

DJFETCH_UI_TEST_MAIN(PlainNameTest)
#include "plain_name_test.moc"
