#pragma once
// Listens for the launcher's Update signal from anyone, as a dock does, and records it.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QList>
#include <QObject>
#include <QVariantMap>

class LauncherListener : public QObject {
    Q_OBJECT

public:
    struct Update {
        QString uri;
        QVariantMap properties;
    };

    // True once the bus has the match rule, so no signal sent after this is missed.
    bool Listen(QDBusConnection bus) {
        if (!bus.connect(QString(), QString(), "com.canonical.Unity.LauncherEntry", "Update", this,
                         SLOT(OnUpdate(QString, QVariantMap)))) {
            return false;
        }
        // A round trip on the same connection: the daemon handles its messages in order.
        return bus.interface()->isServiceRegistered("org.freedesktop.DBus").value();
    }

    QList<Update> updates;

signals:
    void Received();

private slots:
    void OnUpdate(const QString& uri, const QVariantMap& properties) {
        updates.append({uri, properties});
        emit Received();
    }
};
