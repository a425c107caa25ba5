// Download notices over a private session bus with a fake notification service: when a notice
// is shown, how endings merge and update in place, whose clicks count, and no service at all.

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QSignalSpy>
#include <QtTest>
#include <chrono>
#include <memory>

#include "desktop/fake_notification_server.h"
#include "desktop/private_bus.h"
#include "ui/desktop/dbus_desktop_services.h"
#include "ui_test_main.h"

using namespace djfetch;
using namespace std::chrono_literals;

namespace {

// The merge timer never fires by itself: each test flushes where the timer would.
constexpr DesktopTiming kManualTiming{24h, 24h};

// The program's side and the notification service, each on its own connection to one bus.
struct Rig {
    PrivateBus bus;
    QDBusConnection appBus = bus.Connect("app");
    QDBusConnection fakeBus = bus.Connect("fakes");
    FakeNotificationServer server;
    DbusDesktopServices services{appBus, kManualTiming, [](const QUrl&) {}};
    QSignalSpy finished{&services.Notices(), &Notifier::NoticeFinished};
    int showDownloads = 0;

    Rig() {
        services.SetShowDownloadsHandler([this] { ++showDownloads; });
    }

    // Sends what was gathered and waits for the service's answer; true when it was shown.
    bool FlushAndWait() {
        const int before = finished.count();
        services.Notices().Flush();
        if (finished.count() == before && !finished.wait(10000)) {
            return false;
        }
        return finished.count() == before + 1 && finished.last().at(0).toBool();
    }

    // A call from the program's connection to the service and back: every signal the service
    // sent before has reached the program once the answer is in.
    bool RoundTrip() {
        QDBusPendingCallWatcher watcher(appBus.asyncCall(QDBusMessage::createMethodCall(
            "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
            "org.freedesktop.Notifications", "GetCapabilities")));
        QSignalSpy answered(&watcher, &QDBusPendingCallWatcher::finished);
        return watcher.isFinished() || answered.wait(10000);
    }
};

}  // namespace

class NoticeTest : public QObject {
    Q_OBJECT

private slots:
    void OneEndingWhileAwayShowsOneNotice_data() {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("category");
        QTest::newRow("done") << true << QString() << "下载完成"
                              << "夜店 DJ & 舞曲"
                              << "transfer.complete";
        QTest::newRow("failed") << false << "服务器上的文件已更改"
                                << "下载失败"
                                << "夜店 DJ & 舞曲（服务器上的文件已更改）"
                                << "transfer.error";
    }
    void OneEndingWhileAwayShowsOneNotice() {
        QFETCH(bool, ok);
        QFETCH(QString, reason);
        Rig rig;
        QVERIFY(rig.bus.Started());
        QVERIFY(rig.server.Register(rig.fakeBus));

        rig.services.DownloadEnded("夜店 DJ & 舞曲", ok, reason, false);
        QVERIFY(rig.FlushAndWait());

        QCOMPARE(rig.server.calls.size(), 1);
        const FakeNotificationServer::Call& call = rig.server.calls.front();
        QCOMPARE(call.replacesId, 0u);
        QTEST(call.summary, "summary");
        // The server reads no markup here, so the body goes as plain text.
        QTEST(call.body, "body");
        QCOMPARE(call.appIcon, QString("djfetch"));
        QCOMPARE(call.hints.value("desktop-entry").toString(),
                 QString("io.github.djfetch.djfetch"));
        QTEST(call.hints.value("category").toString(), "category");
        QCOMPARE(call.actions, QStringList({"default", "", "show-downloads", "下载列表"}));
        QCOMPARE(call.timeout, -1);
    }

    void BodyIsEscapedForServersThatReadMarkup() {
        Rig rig;
        FakeNotificationServer markupServer({"body", "body-markup", "actions"});
        QVERIFY(rig.bus.Started());
        QVERIFY(markupServer.Register(rig.fakeBus));

        rig.services.DownloadEnded("<Drum & Bass>", true, QString(), false);
        QVERIFY(rig.FlushAndWait());
        QCOMPARE(markupServer.calls.size(), 1);
        QCOMPARE(markupServer.calls.front().body, QString("&lt;Drum &amp; Bass&gt;"));
    }

    void NoNoticeWhileTheWindowIsAttended() {
        Rig rig;
        QVERIFY(rig.bus.Started());
        QVERIFY(rig.server.Register(rig.fakeBus));

        rig.services.DownloadEnded("seen", true, QString(), true);
        rig.services.Notices().Flush();
        rig.services.Notices().Flush();  // the empty window closes
        // Calls go out in order: once this one arrives, an earlier one would have too.
        rig.services.DownloadEnded("unseen", true, QString(), false);
        QVERIFY(rig.FlushAndWait());
        QCOMPARE(rig.server.calls.size(), 1);
        QCOMPARE(rig.server.calls.front().body, QString("unseen"));
    }

    void EndingsInOneWindowMergeAndUpdateInPlace() {
        Rig rig;
        QVERIFY(rig.bus.Started());
        QVERIFY(rig.server.Register(rig.fakeBus));

        rig.services.DownloadEnded("A", true, QString(), false);
        rig.services.DownloadEnded("B", false, "连接超时", false);
        rig.services.DownloadEnded("C", true, QString(), false);
        QVERIFY(rig.FlushAndWait());
        QCOMPARE(rig.server.calls.size(), 1);
        QCOMPARE(rig.server.calls[0].summary, QString("2 个下载已完成，1 个失败"));
        QCOMPARE(rig.server.calls[0].body, QString("B（连接超时）\n已完成：A、C"));
        QCOMPARE(rig.server.calls[0].hints.value("category").toString(), QString("transfer.error"));
        const uint firstId = rig.server.calls[0].returnedId;

        // Still within the window of the last notice: the same notice changes.
        rig.services.DownloadEnded("D", true, QString(), false);
        QVERIFY(rig.FlushAndWait());
        QCOMPARE(rig.server.calls.size(), 2);
        QCOMPARE(rig.server.calls[1].replacesId, firstId);
        QCOMPARE(rig.server.calls[1].summary, QString("3 个下载已完成，1 个失败"));
        QCOMPARE(rig.server.calls[1].body, QString("B（连接超时）\n已完成：A、C、D"));

        // A quiet window closes the batch: the next ending is a notice of its own.
        rig.services.Notices().Flush();
        rig.services.DownloadEnded("E", true, QString(), false);
        QVERIFY(rig.FlushAndWait());
        QCOMPARE(rig.server.calls.size(), 3);
        QCOMPARE(rig.server.calls[2].replacesId, 0u);
        QCOMPARE(rig.server.calls[2].summary, QString("下载完成"));
    }

    void AnUpdateWaitsForTheIdOfTheNoticeInFlight() {
        Rig rig;
        QVERIFY(rig.bus.Started());
        QVERIFY(rig.server.Register(rig.fakeBus));
        rig.services.DownloadEnded("A", true, QString(), false);
        QVERIFY(rig.FlushAndWait());
        rig.services.Notices().Flush();  // A's window closes

        // The second flush comes before the server has given the new notice its id: it must
        // update that notice, not add one beside it.
        rig.services.DownloadEnded("B", true, QString(), false);
        rig.services.Notices().Flush();
        rig.services.DownloadEnded("C", true, QString(), false);
        rig.services.Notices().Flush();
        while (rig.finished.count() < 3) {
            QVERIFY(rig.finished.wait(10000));
        }
        QCOMPARE(rig.server.calls.size(), 3);
        QCOMPARE(rig.server.calls[1].replacesId, 0u);
        QCOMPARE(rig.server.calls[2].replacesId, rig.server.calls[1].returnedId);
        QCOMPARE(rig.server.calls[2].summary, QString("2 个下载已完成"));
        QCOMPARE(rig.server.calls[2].body, QString("B、C"));
    }

    void AClosedNoticeIsNotUpdated() {
        Rig rig;
        QVERIFY(rig.bus.Started());
        QVERIFY(rig.server.Register(rig.fakeBus));
        rig.services.DownloadEnded("A", true, QString(), false);
        QVERIFY(rig.FlushAndWait());

        emit rig.server.NotificationClosed(rig.server.calls[0].returnedId, 2);
        QVERIFY(rig.RoundTrip());
        rig.services.DownloadEnded("probe", true, QString(), false);
        QVERIFY(rig.FlushAndWait());
        QCOMPARE(rig.server.calls.size(), 2);
        QCOMPARE(rig.server.calls[1].replacesId, 0u);
        QCOMPARE(rig.server.calls[1].body, QString("probe"));
    }

    void OnlyOurNoticesActionsBringUpTheList() {
        Rig rig;
        QVERIFY(rig.bus.Started());
        QVERIFY(rig.server.Register(rig.fakeBus));
        rig.services.DownloadEnded("A", true, QString(), false);
        QVERIFY(rig.FlushAndWait());
        const uint ours = rig.server.calls[0].returnedId;

        // Another program's notice clicked, then ours: the signals arrive in order, so when
        // ours has been handled the foreign one has been too.
        emit rig.server.ActionInvoked(ours + 7, "default");
        emit rig.server.ActionInvoked(ours, "show-downloads");
        QTRY_COMPARE_WITH_TIMEOUT(rig.showDownloads, 1, 10000);
        emit rig.server.ActionInvoked(ours + 7, "show-downloads");
        emit rig.server.ActionInvoked(ours, "default");
        QTRY_COMPARE_WITH_TIMEOUT(rig.showDownloads, 2, 10000);

        // Once closed, the id may be handed to another program's notice.
        emit rig.server.NotificationClosed(ours, 2);
        emit rig.server.ActionInvoked(ours, "default");
        QVERIFY(rig.RoundTrip());
        QCOMPARE(rig.showDownloads, 2);
        rig.services.DownloadEnded("B", true, QString(), false);
        QVERIFY(rig.FlushAndWait());
        const uint next = rig.server.calls.last().returnedId;
        emit rig.server.ActionInvoked(next, "default");
        QTRY_COMPARE_WITH_TIMEOUT(rig.showDownloads, 3, 10000);
    }

    void NoServiceDropsTheNoticeQuietly() {
        Rig rig;
        QVERIFY(rig.bus.Started());

        rig.services.DownloadEnded("lost", true, QString(), false);
        QVERIFY(!rig.FlushAndWait());
        QCOMPARE(rig.finished.count(), 1);

        // A service that comes later gets the next notice, and only it.
        QVERIFY(rig.server.Register(rig.fakeBus));
        rig.services.DownloadEnded("later", true, QString(), false);
        QVERIFY(rig.FlushAndWait());
        QCOMPARE(rig.server.calls.size(), 1);
        QCOMPARE(rig.server.calls.front().body, QString("later"));
        QCOMPARE(rig.server.calls.front().replacesId, 0u);
    }
};

DJFETCH_UI_TEST_MAIN(NoticeTest)
#include "notice_test.moc"
