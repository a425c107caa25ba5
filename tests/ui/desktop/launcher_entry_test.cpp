// Launcher progress over a private session bus, heard by a listener as a dock hears it: the
// clear at start, progress and count during downloads, throttling (never an older value after a
// newer one), and the clear at the end.

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>
#include <chrono>
#include <thread>

#include "desktop/launcher_listener.h"
#include "desktop/private_bus.h"
#include "ui/desktop/launcher_entry.h"
#include "ui_test_main.h"

using namespace djfetch;
using namespace std::chrono_literals;

namespace {

struct Rig {
    PrivateBus bus;
    QDBusConnection appBus = bus.Connect("app");
    QDBusConnection listenerBus = bus.Connect("dock");
    LauncherListener listener;
    QSignalSpy received{&listener, &LauncherListener::Received};

    // The next update the listener hears, or an empty one after 10 s without.
    LauncherListener::Update Next() {
        const int seen = int(listener.updates.size());
        if (received.count() < seen + 1 && !received.wait(10000)) {
            return {};
        }
        return listener.updates.value(seen);
    }
};

struct Shown {
    double progress;
    bool progressVisible;
    qint64 count;
    bool countVisible;
};

void Expect(const LauncherListener::Update& update, const Shown& shown) {
    QCOMPARE(update.uri, QString("application://io.github.djfetch.djfetch.desktop"));
    const QVariantMap& p = update.properties;
    QCOMPARE(p.value("progress").metaType(), QMetaType::fromType<double>());
    QCOMPARE(p.value("count").metaType(), QMetaType::fromType<qlonglong>());
    QVERIFY(qAbs(p.value("progress").toDouble() - shown.progress) < 1e-9);
    QCOMPARE(p.value("progress-visible").toBool(), shown.progressVisible);
    QCOMPARE(p.value("count").toLongLong(), shown.count);
    QCOMPARE(p.value("count-visible").toBool(), shown.countVisible);
}

constexpr Shown kCleared{0, false, 0, false};

}  // namespace

class LauncherEntryTest : public QObject {
    Q_OBJECT

private slots:
    void ABatchShowsProgressAndCountThenClears() {
        Rig rig;
        QVERIFY(rig.bus.Started());
        QVERIFY(rig.listener.Listen(rig.listenerBus));
        // Nothing held back: every change goes out as it comes.
        LauncherEntry launcher(rig.appBus, 0ms);
        Expect(rig.Next(), kCleared);  // whatever a crashed run left

        launcher.Update(0.25, 2);
        Expect(rig.Next(), {0.25, true, 2, true});
        launcher.Update(0.75, 2);
        Expect(rig.Next(), {0.75, true, 2, true});
        // Under a percent and the same count: not worth a signal. The count change is.
        launcher.Update(0.755, 2);
        launcher.Update(0.5, 1);
        Expect(rig.Next(), {0.5, true, 1, true});
        launcher.Update(0, 0);
        Expect(rig.Next(), kCleared);
        launcher.Update(0, 0);
        launcher.Update(0.1, 1);
        Expect(rig.Next(), {0.1, true, 1, true});  // the second clear was not sent
    }

    void ChangesComeAtMostOncePerIntervalButTheClearAtOnce() {
        Rig rig;
        QVERIFY(rig.bus.Started());
        QVERIFY(rig.listener.Listen(rig.listenerBus));
        // The throttle timer never fires by itself: Flush stands for it.
        LauncherEntry launcher(rig.appBus, 24h);
        Expect(rig.Next(), kCleared);

        launcher.Update(0.1, 3);  // the first report after the start goes out at once
        Expect(rig.Next(), {0.1, true, 3, true});
        launcher.Update(0.2, 3);
        launcher.Update(0.3, 2);  // held: only the newest is sent when the timer fires
        launcher.Flush();
        Expect(rig.Next(), {0.3, true, 2, true});
        launcher.Update(0.4, 2);
        launcher.Update(0, 0);  // the end goes out at once and drops what was held
        Expect(rig.Next(), kCleared);
        launcher.Flush();
        launcher.Update(0.5, 1);
        launcher.Flush();
        Expect(rig.Next(), {0.5, true, 1, true});
    }

    // The timer may fire late, after a report that came past the interval went out directly:
    // what it held then is older and must not follow.
    void AHeldValueNeverFollowsANewerOne() {
        Rig rig;
        QVERIFY(rig.bus.Started());
        QVERIFY(rig.listener.Listen(rig.listenerBus));
        constexpr auto kInterval = 20ms;
        LauncherEntry launcher(rig.appBus, kInterval);
        Expect(rig.Next(), kCleared);

        launcher.Update(0.40, 2);
        Expect(rig.Next(), {0.40, true, 2, true});
        launcher.Update(0.42, 2);  // held; the timer would send it
        // The interval passes while no event is handled, so the timer cannot fire first.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() <= 2 * kInterval.count()) {
            std::this_thread::sleep_for(kInterval);
        }
        launcher.Update(0.44, 2);  // past the interval: out at once
        Expect(rig.Next(), {0.44, true, 2, true});
        launcher.Flush();  // the late timer
        launcher.Update(0, 0);
        Expect(rig.Next(), kCleared);  // and not 0.42 before it
    }

    void DestroyingAShowingEntryClearsIt() {
        Rig rig;
        QVERIFY(rig.bus.Started());
        QVERIFY(rig.listener.Listen(rig.listenerBus));
        {
            LauncherEntry launcher(rig.appBus, 0ms);
            Expect(rig.Next(), kCleared);
            launcher.Update(0.5, 1);
            Expect(rig.Next(), {0.5, true, 1, true});
        }
        Expect(rig.Next(), kCleared);
    }
};

DJFETCH_UI_TEST_MAIN(LauncherEntryTest)
#include "launcher_entry_test.moc"
