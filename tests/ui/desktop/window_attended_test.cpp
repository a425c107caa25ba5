// A window counts as attended only while it is shown, not minimised, and active.

#include <QWidget>
#include <QtTest>

#include "ui/desktop/window_attended.h"
#include "ui_test_main.h"

using namespace djfetch;

class WindowAttendedTest : public QObject {
    Q_OBJECT

private slots:
    // Each check waits for the window system to report the window active, because activateWindow
    // only asks for it.
    void FollowsTheWindowsState() {
        QWidget window;
        QWidget other;
        QVERIFY(!IsAttended(window));  // hidden

        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(IsAttended(window));

        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!IsAttended(window));  // another window has the user

        // The window is made active again first, so that the check after minimising fails only
        // because of the minimising.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.showMinimized();
        QVERIFY(!IsAttended(window));

        // The window is shown normally and active again before hiding, so that the last check
        // tests hiding alone.
        window.showNormal();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.hide();
        QVERIFY(!IsAttended(window));
    }
};

DJFETCH_UI_TEST_MAIN(WindowAttendedTest)
#include "window_attended_test.moc"
