#pragma once
// Download notices through org.freedesktop.Notifications. Endings that come within one merge
// window make one notice, updated in place (replaces_id) while more arrive; clicks count only
// on notices of our own, since ActionInvoked is broadcast to every program.

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <chrono>
#include <functional>

#include "ui/desktop/notice_text.h"

class QDBusPendingCallWatcher;

namespace djfetch {

class Notifier : public QObject {
    Q_OBJECT

public:
    Notifier(const QDBusConnection& bus, std::chrono::milliseconds mergeWindow);

    // Gathers the ending into the current notice; it is shown when the merge window closes.
    void Add(const DownloadEnding& ending);

    // What the merge timer does when it fires: shows what was gathered and keeps the notice
    // open for updates one more window, or, with nothing new, lets the next ending start a
    // notice of its own.
    void Flush();

    void SetActionHandler(std::function<void()> handler);

signals:
    // Every notice sent is answered once: shown, or dropped (no notification service, or an
    // error). Nothing waits on this; it tells tests and logs what came of a notice.
    void NoticeFinished(bool shown);

private slots:
    void OnActionInvoked(uint id, const QString& actionKey);
    void OnNotificationClosed(uint id, uint reason);

private:
    void Send();
    void AskCapabilities();
    void SendNotify();
    void OnNotifyAnswered(QDBusPendingCallWatcher* watcher, quint64 batchGeneration);
    void CloseBatch();

    QDBusConnection bus_;
    QTimer mergeTimer_;
    std::function<void()> actionHandler_;

    QList<DownloadEnding> batch_;  // every ending the current notice tells of
    int unshown_ = 0;              // the last endings of batch_, not yet sent
    uint batchNoticeId_ = 0;       // the server's id for the current notice, 0 before one
    quint64 batchGeneration_ = 0;  // tells an answer for a closed batch from a current one
    QSet<uint> ownIds_;            // our notices still open on the server

    bool capabilitiesKnown_ = false;
    bool bodyMarkup_ = false;  // the server reads the body as markup, so it needs escaping
    bool callInFlight_ = false;
    bool sendWanted_ = false;  // a send waits for the call in flight to be answered
};

}  // namespace djfetch
