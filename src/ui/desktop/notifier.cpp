/*
 * Gathers download endings into one desktop notice and keeps it updated through the notification
 * service. Add appends to batch_ and starts the merge timer; Flush sends what was gathered. Send
 * asks the server's capabilities once, then calls Notify with batchNoticeId_ as replaces_id. Only
 * one call is in flight at a time; sendWanted_ folds sends that arrive meanwhile into one later
 * send. CloseBatch ends the current notice, and the generation counter keeps a late answer from
 * reviving it.
 */
#include "ui/desktop/notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "ui/desktop/desktop_ids.h"

namespace djfetch {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// "default" is a click on the notice itself; the other shows as a button.
const QString kDefaultAction = QStringLiteral("default");
const QString kShowDownloadsAction = QStringLiteral("show-downloads");

QDBusMessage Call(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

}  // namespace

Notifier::Notifier(const QDBusConnection& bus, std::chrono::milliseconds mergeWindow) : bus_(bus) {
    mergeTimer_.setSingleShot(true);
    mergeTimer_.setInterval(mergeWindow);
    connect(&mergeTimer_, &QTimer::timeout, this, &Notifier::Flush);
    // Without a bus no signals are subscribed, and Add drops every ending.
    if (bus_.isConnected()) {
        bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                     SLOT(OnActionInvoked(uint, QString)));
        bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                     SLOT(OnNotificationClosed(uint, uint)));
    }
}

void Notifier::SetActionHandler(std::function<void()> handler) {
    actionHandler_ = std::move(handler);
}

void Notifier::Add(const DownloadEnding& ending) {
    if (!bus_.isConnected()) {
        return;
    }
    batch_.append(ending);
    // Counts the endings added since the last send.
    ++unshown_;
    // Not restarted by later endings: a steady stream still shows every window's worth.
    if (!mergeTimer_.isActive()) {
        mergeTimer_.start();
    }
}

void Notifier::Flush() {
    mergeTimer_.stop();
    // A window that passed with nothing new closes the batch, and the timer is left stopped. For
    // example, an Add at 0 sends at W; with no Add by 2W, the batch closes there.
    if (unshown_ == 0) {
        CloseBatch();
        return;
    }
    unshown_ = 0;
    Send();
    mergeTimer_.start();
}

void Notifier::CloseBatch() {
    // Endings not yet sent start the next notice.
    batch_ = batch_.mid(batch_.size() - unshown_);
    // A replaces_id of 0 makes the next Notify create a new notice.
    batchNoticeId_ = 0;
    // An answer still in flight then carries an old generation and won't set batchNoticeId_.
    ++batchGeneration_;
}

void Notifier::Send() {
    sendWanted_ = true;
    if (callInFlight_) {
        return;  // sent again with the id the call in flight brings back
    }
    // The capabilities are asked once per service and asked again after a Notify error.
    if (capabilitiesKnown_) {
        SendNotify();
    } else {
        AskCapabilities();
    }
}

void Notifier::AskCapabilities() {
    callInFlight_ = true;
    auto* watcher =
        new QDBusPendingCallWatcher(bus_.asyncCall(Call(QStringLiteral("GetCapabilities"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        callInFlight_ = false;
        const QDBusPendingReply<QStringList> reply = *w;
        if (reply.isError()) {
            // No notification service: these endings go unannounced, the next ones ask again.
            sendWanted_ = false;
            batch_.clear();
            unshown_ = 0;
            CloseBatch();
            emit NoticeFinished(false);
            return;
        }
        capabilitiesKnown_ = true;
        // Decides whether the body is escaped in SendNotify.
        bodyMarkup_ = reply.value().contains(QStringLiteral("body-markup"));
        if (sendWanted_) {
            SendNotify();
        }
    });
}

void Notifier::SendNotify() {
    sendWanted_ = false;
    // With nothing to tell, no call goes out and NoticeFinished is not emitted.
    if (batch_.isEmpty()) {
        return;
    }
    const NoticeText text = ComposeNotice(batch_);
    // Actions are key and label pairs; the default action needs no label.
    const QStringList actions{kDefaultAction, QString(), kShowDownloadsAction,
                              QStringLiteral("下载列表")};
    const QVariantMap hints{
        {QStringLiteral("desktop-entry"), QString(kDesktopId)},
        {QStringLiteral("category"),
         text.anyFailed ? QStringLiteral("transfer.error") : QStringLiteral("transfer.complete")},
    };
    QDBusMessage call = Call(QStringLiteral("Notify"));
    // Notify takes its arguments in the service's order: app name, replaces_id, icon, summary,
    // body, actions, hints, and an expire timeout of -1 for the server's default.
    call << QStringLiteral("djfetch") << batchNoticeId_ << QString(kIconName) << text.summary
         << (bodyMarkup_ ? text.body.toHtmlEscaped() : text.body) << actions << hints << qint32(-1);
    callInFlight_ = true;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    // The generation at send time is captured so the answer can tell whether its batch is still
    // current.
    const quint64 generation = batchGeneration_;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher* w) { OnNotifyAnswered(w, generation); });
}

void Notifier::OnNotifyAnswered(QDBusPendingCallWatcher* watcher, quint64 batchGeneration) {
    watcher->deleteLater();
    callInFlight_ = false;
    const QDBusPendingReply<uint> reply = *watcher;
    if (reply.isError()) {
        // The service may have gone or been replaced: ask the next one what it can do.
        capabilitiesKnown_ = false;
        emit NoticeFinished(false);
    } else {
        // Every returned id is kept, even for a closed batch, so clicks on that notice and its
        // close are still seen.
        ownIds_.insert(reply.value());
        if (batchGeneration == batchGeneration_) {
            batchNoticeId_ = reply.value();
        }
        emit NoticeFinished(true);
    }
    // A send wanted during the call goes out now, replacing the notice whose id just arrived.
    if (sendWanted_) {
        Send();
    }
}

void Notifier::OnActionInvoked(uint id, const QString& actionKey) {
    if (!ownIds_.contains(id)) {
        return;  // another program's notice
    }
    // Other action keys are ignored, as is any click when no handler is set.
    if ((actionKey == kDefaultAction || actionKey == kShowDownloadsAction) && actionHandler_) {
        actionHandler_();
    }
}

void Notifier::OnNotificationClosed(uint id, uint /*reason*/) {
    // An unknown id, such as another program's notice or a repeated close, is ignored.
    if (!ownIds_.remove(id)) {
        return;
    }
    // A closed notice cannot be updated: later endings start a new one.
    if (id == batchNoticeId_) {
        CloseBatch();
    }
}

}  // namespace djfetch
