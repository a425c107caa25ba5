#pragma once
// For the start-up bench: reports on standard output when the first window's first frame has
// been flushed to the display server, and (with DJFETCH_BENCH_FACE) the first frame whose given
// places already look as they finally do: the window's whole first face. The launcher
// (first_paint_bench.py) reads the clock it took before the exec against these. Include it in
// one file of a driver.

#include <unistd.h>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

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

// DJFETCH_BENCH_FACE="x,y,w,h;x,y,w,h": places of the window, in its own coordinates.
inline std::vector<QRect> FacePlaces() {
    std::vector<QRect> places;
    for (const QString& place : qEnvironmentVariable("DJFETCH_BENCH_FACE").split(';')) {
        const QStringList n = place.split(',');
        if (n.size() == 4) {
            places.emplace_back(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt());
        }
    }
    return places;
}

// Watches every paint; a paint in a top-level window arms a zero timer, which runs once that
// paint has been flushed to the display server. The first one reports the first frame. With
// face places, each flushed frame's places are read back from the display server (what is on
// the screen, not what Qt drew) and kept; DJFETCH_BENCH_SETTLE_MS later the places are read
// once more as their final look, and the first frame that already matched it is reported. The
// settle time also reports the resident memory then.
class FirstPaintReporter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!armed_ && event->type() == QEvent::Paint && watched->isWidgetType()) {
            QWidget* top = static_cast<QWidget*>(watched)->window();
            if (window_ == nullptr && top->isWindow()) {
                window_ = top;
            }
            if (top == window_) {
                armed_ = true;
                QTimer::singleShot(0, this, [this] { Flushed(); });
            }
        }
        return false;
    }

private:
    struct Frame {
        long long at;
        std::vector<QImage> places;
    };

    std::vector<QImage> GrabPlaces() const {
        std::vector<QImage> images;
        QScreen* screen = window_->screen();
        for (const QRect& place : places_) {
            images.push_back(screen
                                 ->grabWindow(window_->winId(), place.x(), place.y(), place.width(),
                                              place.height())
                                 .toImage());
        }
        return images;
    }

    void Flushed() {
        armed_ = false;
        const long long now = MonotonicNs();
        if (frames_.empty() && !reported_) {
            reported_ = true;
            std::printf("painted %lld rss_kib %ld\n", now, ResidentKib());
            std::fflush(stdout);
            bool settleSet = false;
            const int settleMs =
                qEnvironmentVariableIntValue("DJFETCH_BENCH_SETTLE_MS", &settleSet);
            if (!settleSet && places_.empty()) {
                _exit(0);  // the process's teardown is not part of the start
            }
            QTimer::singleShot(settleSet ? settleMs : 1500, this, [this] { Settled(); });
        }
        if (!places_.empty() && !settled_) {
            frames_.push_back({now, GrabPlaces()});
        }
    }

    void Settled() {
        settled_ = true;
        std::printf("settled rss_kib %ld\n", ResidentKib());
        if (!places_.empty()) {
            const std::vector<QImage> final = GrabPlaces();
            for (size_t i = 0; i < frames_.size(); ++i) {
                if (frames_[i].places == final) {
                    std::printf("face %lld frame %zu of %zu\n", frames_[i].at, i + 1,
                                frames_.size());
                    break;
                }
            }
        }
        std::fflush(stdout);
        _exit(0);
    }

    const std::vector<QRect> places_ = FacePlaces();
    QWidget* window_ = nullptr;
    std::vector<Frame> frames_;
    bool armed_ = false;
    bool reported_ = false;
    bool settled_ = false;
};

}  // namespace djfetch::bench

// Runs as the application object is made, before any window: including this header in a
// driver is all it takes.
static void InstallFirstPaintReporter() {
    QCoreApplication::instance()->installEventFilter(
        new djfetch::bench::FirstPaintReporter(QCoreApplication::instance()));
}
Q_COREAPP_STARTUP_FUNCTION(InstallFirstPaintReporter)
