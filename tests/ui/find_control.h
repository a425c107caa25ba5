#pragma once
// Finds a control of the window by its object name; a missing one ends the test program,
// since every later step of the test would only fail more obscurely.

#include <QObject>
#include <QtGlobal>

namespace djfetch {

template <typename Widget>
Widget* FindControl(const QObject& window, const char* name) {
    auto* widget = window.findChild<Widget*>(name);
    if (widget == nullptr) {
        qFatal("no control named %s", name);
    }
    return widget;
}

}  // namespace djfetch
