#pragma once
// Download progress and the count of unfinished downloads on the launcher icon, through the
// com.canonical.Unity.LauncherEntry Update signal that docks and task managers listen for.
// Sent whether or not anyone listens (a listener need not own a well-known name), only on a
// visible change and throttled, except that clearing goes out at once; a value held back by
// the throttle never goes out after a newer one.

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <optional>

namespace djfetch {

class LauncherEntry : public QObject {
    Q_OBJECT

public:
    // Clears what a previous run that crashed may have left on the icon.
    LauncherEntry(const QDBusConnection& bus, std::chrono::milliseconds minInterval);
    // Clears the icon if it shows anything.
    ~LauncherEntry() override;

    // The batch's progress, 0 to 1, and how many downloads are unfinished; 0 clears.
    void Update(double progress, int unfinished);

    // What the throttle timer does when it fires: sends the state held back, if any.
    void Flush();

private:
    struct State {
        double progress = 0;
        bool progressVisible = false;
        qint64 count = 0;
        bool countVisible = false;
    };
    static bool Differs(const State& a, const State& b);
    void Send(const State& state);

    QDBusConnection bus_;
    std::chrono::milliseconds minInterval_;
    State sent_;
    std::optional<State> held_;  // a change that came too soon after the last send
    QElapsedTimer sinceSend_;
    QTimer throttleTimer_;
};

}  // namespace djfetch
