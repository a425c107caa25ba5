#pragma once
// A notification service for tests: records every Notify, answers with ids of its own, and
// emits ActionInvoked and NotificationClosed on the test's word, for any id.

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout = 0;
        uint returnedId = 0;
    };

    explicit FakeNotificationServer(QStringList capabilities = {"body", "actions"})
        : capabilities_(std::move(capabilities)) {}

    // Takes the service name on the connection; false when that fails.
    bool Register(QDBusConnection bus) {
        return bus.registerObject("/org/freedesktop/Notifications", this,
                                  QDBusConnection::ExportScriptableSlots |
                                      QDBusConnection::ExportScriptableSignals) &&
               bus.registerService("org.freedesktop.Notifications");
    }

    QList<Call> calls;

public slots:
    Q_SCRIPTABLE uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                             const QString& summary, const QString& body,
                             const QStringList& actions, const QVariantMap& hints, int timeout) {
        const uint id = replacesId != 0 ? replacesId : ++lastId_;
        calls.append({appName, replacesId, appIcon, summary, body, actions, hints, timeout, id});
        emit Notified();
        return id;
    }
    Q_SCRIPTABLE QStringList GetCapabilities() { return capabilities_; }
    Q_SCRIPTABLE void CloseNotification(uint id) { emit NotificationClosed(id, 3); }
    Q_SCRIPTABLE QString GetServerInformation(QString& vendor, QString& version,
                                              QString& specVersion) {
        vendor = "test";
        version = "1";
        specVersion = "1.2";
        return "fake";
    }

signals:
    Q_SCRIPTABLE void ActionInvoked(uint id, const QString& actionKey);
    Q_SCRIPTABLE void NotificationClosed(uint id, uint reason);
    void Notified();  // for the test only, not on the bus

private:
    QStringList capabilities_;
    uint lastId_ = 1000;  // far from 0, which means "no notice"
};
