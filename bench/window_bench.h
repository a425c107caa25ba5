#pragma once
// What the window benchmarks share: a headless application set up as the program sets itself
// up, and the wait until the track list shows every row.

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>

#include "ui/application.h"

namespace djfetch {

// Before the QApplication exists: offscreen unless a platform is given, the program's environment.
inline void PrepareBenchEnvironment() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    PrepareEnvironment();
}

// Milliseconds on `clock` until the view holds `rows` rows and has painted the last of them.
inline qint64 WaitUntilShown(QTableView& view, int rows, const QElapsedTimer& clock) {
    while (view.model()->rowCount() < rows) {
        QCoreApplication::processEvents();
    }
    view.scrollToBottom();
    view.viewport()->repaint();
    return clock.elapsed();
}

}  // namespace djfetch
