/*
 * Exports ShowItems on a D-Bus connection; each call appends its URI list to shownUris before
 * emitting Shown, so a test may read the list once the signal arrives.
 */
#pragma once
// A file manager for tests: records every ShowItems call.

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>

class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // Exports the object before claiming the name; if the export fails, && skips the claim and
    // returns false.
    bool Register(QDBusConnection bus) {
        return bus.registerObject("/org/freedesktop/FileManager1", this,
                                  QDBusConnection::ExportScriptableSlots) &&
               bus.registerService("org.freedesktop.FileManager1");
    }

    QList<QStringList> shownUris;

public slots:
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString& /*startupId*/) {
        shownUris.append(uris);
        emit Shown();
    }

signals:
    void Shown();
};
