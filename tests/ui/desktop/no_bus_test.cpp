// Without any session bus every desktop call is a quiet no-op, except that showing files
// still opens their folder.

#include <QtTest>

#include "ui/desktop/dbus_desktop_services.h"
#include "ui_test_main.h"

using namespace djfetch;
using namespace std::chrono_literals;

class NoBusTest : public QObject {
    Q_OBJECT

private slots:
    void EveryCallIsANoOp() {
        // An address nothing listens on: the connection fails at once.
        const QString name = "nowhere";
        {
            const QDBusConnection bus =
                QDBusConnection::connectToBus("unix:path=/nonexistent/djfetch-bus", name);
            QVERIFY(!bus.isConnected());
            QList<QUrl> opened;
            int showDownloads = 0;
            DbusDesktopServices services(bus, {0ms, 0ms},
                                         [&](const QUrl& folder) { opened.append(folder); });
            services.SetShowDownloadsHandler([&] { ++showDownloads; });

            services.DownloadEnded("A", false, "连接超时", false);
            services.Notices().Flush();
            services.UpdateProgress(0.5, 1);
            services.UpdateProgress(0, 0);
            services.ShowFiles({"/tmp/djfetch-no-bus/a.mp3"});
            QCOMPARE(opened, QList<QUrl>({QUrl::fromLocalFile("/tmp/djfetch-no-bus")}));
            QCOMPARE(showDownloads, 0);
        }
        QDBusConnection::disconnectFromBus(name);
    }
};

DJFETCH_UI_TEST_MAIN(NoBusTest)
#include "no_bus_test.moc"
