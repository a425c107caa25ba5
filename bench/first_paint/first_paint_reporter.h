#pragma once
// For the start-up bench: once the first window has painted its first frame, prints the
// monotonic clock and the resident memory on standard output and ends the process. The launcher
// (first_paint_bench.py) reads the clock it took before the exec against it. Include it in
// one file of a driver.

#include <unistd.h>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

namespace djfetch::bench {

inline long ResidentKib() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

inline long long MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Watches every paint; the first one of a top-level window arms a zero timer, which runs once
// that paint has been flushed to the display server. DJFETCH_BENCH_SETTLE_MS=N also reports the
// resident memory N ms later, when whatever start-up deferred past the first frame is done.
class FirstPaintReporter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!armed_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            armed_ = true;
            QTimer::singleShot(0, this, [this] { Report(); });
        }
        return false;
    }

private:
    void Report() {
        const long long painted = MonotonicNs();
        std::printf("painted %lld rss_kib %ld\n", painted, ResidentKib());
        std::fflush(stdout);
        bool settleSet = false;
        const int settleMs = qEnvironmentVariableIntValue("DJFETCH_BENCH_SETTLE_MS", &settleSet);
        if (!settleSet) {
            _exit(0);  // the process's teardown is not part of the start
        }
        QTimer::singleShot(settleMs, this, [] {
            std::printf("settled rss_kib %ld\n", ResidentKib());
            std::fflush(stdout);
            _exit(0);
        });
    }

    bool armed_ = false;
};

}  // namespace djfetch::bench

// Runs as the application object is made, before any window: including this header in a
// driver is all it takes.
static void InstallFirstPaintReporter() {
    QCoreApplication::instance()->installEventFilter(
        new djfetch::bench::FirstPaintReporter(QCoreApplication::instance()));
}
Q_COREAPP_STARTUP_FUNCTION(InstallFirstPaintReporter)
