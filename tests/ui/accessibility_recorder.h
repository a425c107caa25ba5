#pragma once
// Records the accessibility updates the window sends. Qt sends them only while a screen reader
// listens; the offscreen platform never has one, so this turns the platform's accessibility on,
// as Qt's own accessibility tests do (a private Qt interface, used by tests only).

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <QAccessible>
#include <QPointer>
#include <QString>
#include <vector>

namespace djfetch {

struct AccessibilityUpdate {
    QPointer<QObject> object;
    QAccessible::Event type;
    QString name;         // the object's name when the update went out
    QString description;  // and its description
};

class AccessibilityRecorder {
public:
    // One per test program; QAccessible takes a plain function as its handler.
    static bool Start() {
        QPlatformAccessibility* platform =
            QGuiApplicationPrivate::platformIntegration()->accessibility();
        if (platform == nullptr) {
            return false;
        }
        platform->setActive(true);
        QAccessible::installUpdateHandler(&AccessibilityRecorder::Record);
        return QAccessible::isActive();
    }

    static std::vector<AccessibilityUpdate>& Updates() {
        static std::vector<AccessibilityUpdate> updates;
        return updates;
    }

    // The updates of `type` that `object` sent, oldest first.
    static std::vector<AccessibilityUpdate> From(const QObject* object, QAccessible::Event type) {
        std::vector<AccessibilityUpdate> found;
        for (const AccessibilityUpdate& update : Updates()) {
            if (update.object == object && update.type == type) {
                found.push_back(update);
            }
        }
        return found;
    }

private:
    static void Record(QAccessibleEvent* event) {
        QAccessibleInterface* iface = event->accessibleInterface();
        Updates().push_back({event->object(), event->type(),
                             iface != nullptr ? iface->text(QAccessible::Name) : QString(),
                             iface != nullptr ? iface->text(QAccessible::Description) : QString()});
    }
};

}  // namespace djfetch
