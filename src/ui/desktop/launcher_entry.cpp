#include "ui/desktop/launcher_entry.h"

#include <QDBusMessage>
#include <QVariantMap>
#include <algorithm>
#include <cmath>

#include "ui/desktop/desktop_ids.h"

namespace djfetch {

namespace {

// Listeners match on interface and member only, so the path is ours to choose.
const QString kPath = QStringLiteral("/io/github/djfetch/djfetch/LauncherEntry");
const QString kInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");

// Below a whole percent no launcher draws a difference.
constexpr double kProgressStep = 0.01;

}  // namespace

LauncherEntry::LauncherEntry(const QDBusConnection& bus, std::chrono::milliseconds minInterval)
    : bus_(bus), minInterval_(minInterval) {
    throttleTimer_.setSingleShot(true);
    connect(&throttleTimer_, &QTimer::timeout, this, &LauncherEntry::Flush);
    Send(State{});
    // The start-up clear does not hold back the first real report.
    sinceSend_.invalidate();
}

LauncherEntry::~LauncherEntry() {
    if (sent_.progressVisible || sent_.countVisible) {
        Send(State{});
    }
}

bool LauncherEntry::Differs(const State& a, const State& b) {
    return a.progressVisible != b.progressVisible || a.countVisible != b.countVisible ||
           a.count != b.count || std::abs(a.progress - b.progress) >= kProgressStep;
}

void LauncherEntry::Update(double progress, int unfinished) {
    State next;
    next.count = std::max(unfinished, 0);
    next.countVisible = unfinished > 0;
    next.progressVisible = unfinished > 0;
    if (next.progressVisible) {
        next.progress = std::clamp(progress, 0.0, 1.0);
    }

    if (!next.countVisible) {
        // The end of a batch clears the icon at once, whatever the throttle holds.
        held_.reset();
        throttleTimer_.stop();
        if (Differs(next, sent_)) {
            Send(next);
        }
        return;
    }
    if (!Differs(next, sent_)) {
        held_.reset();
        return;
    }
    const auto sinceSend =
        std::chrono::milliseconds(sinceSend_.isValid() ? sinceSend_.elapsed() : 0);
    if (sinceSend_.isValid() && sinceSend < minInterval_) {
        held_ = next;
        if (!throttleTimer_.isActive()) {
            throttleTimer_.start(minInterval_ - sinceSend);
        }
        return;
    }
    Send(next);
}

void LauncherEntry::Flush() {
    throttleTimer_.stop();
    if (held_) {
        const State state = *held_;
        held_.reset();
        Send(state);
    }
}

void LauncherEntry::Send(const State& state) {
    // Whatever was held is older than this: it must not follow it when the timer fires.
    held_.reset();
    throttleTimer_.stop();
    sent_ = state;
    sinceSend_.start();
    if (!bus_.isConnected()) {
        return;
    }
    const QVariantMap properties{
        {QStringLiteral("progress"), state.progress},
        {QStringLiteral("progress-visible"), state.progressVisible},
        {QStringLiteral("count"), QVariant::fromValue<qint64>(state.count)},
        {QStringLiteral("count-visible"), state.countVisible},
    };
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("Update"));
    signal << QStringLiteral("application://%1.desktop").arg(kDesktopId) << properties;
    bus_.send(signal);
}

}  // namespace djfetch
