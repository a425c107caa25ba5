#pragma once
// A session bus of the test's own: a dbus-daemon started on a socket in a temporary folder,
// with no service files (so nothing installed on the machine can be activated into a test),
// ended on scope exit. The user's bus is never touched.

#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

class PrivateBus {
public:
    PrivateBus() {
        if (!dir_.isValid()) {
            return;
        }
        QFile config(dir_.filePath("bus.conf"));
        if (!config.open(QIODevice::WriteOnly)) {
            return;
        }
        config.write(
            QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                           "Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig>\n"
                           "  <type>session</type>\n"
                           "  <listen>unix:dir=%1</listen>\n"
                           "  <auth>EXTERNAL</auth>\n"
                           "  <policy context=\"default\">\n"
                           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                           "    <allow eavesdrop=\"true\"/>\n"
                           "    <allow own=\"*\"/>\n"
                           "  </policy>\n"
                           "</busconfig>\n")
                .arg(dir_.path())
                .toUtf8());
        config.close();
        daemon_.start("dbus-daemon",
                      {"--config-file=" + config.fileName(), "--nofork", "--print-address=1"});
        // The daemon prints its address once it listens; this waits on that line, not a time.
        while (daemon_.waitForReadyRead(10000)) {
            address_ += QString::fromUtf8(daemon_.readAll());
            if (address_.endsWith('\n')) {
                address_ = address_.trimmed();
                return;
            }
        }
        address_.clear();
    }

    ~PrivateBus() {
        for (const QString& name : names_) {
            QDBusConnection::disconnectFromBus(name);
        }
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.terminate();
            daemon_.waitForFinished(10000);
        }
    }

    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool Started() const { return !address_.isEmpty(); }

    // A connection of its own under a name unique to this bus; disconnected on scope exit.
    QDBusConnection Connect(const QString& name) {
        const QString unique = name + '@' + dir_.path();
        names_.append(unique);
        return QDBusConnection::connectToBus(address_, unique);
    }

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    QStringList names_;
};
