// The window's page waits and its close: a nested event loop runs while a page is on its way,
// so the window paints, moves and closes; a close ends every wait at once.

#include <QCloseEvent>
#include <QEventLoop>
#include <QMetaObject>
#include <algorithm>

#include "ui/main_window.h"

namespace djfetch {

bool MainWindow::WaitForPage(PageFetch& fetch) {
    if (closing_) {
        return false;
    }
    QEventLoop loop;
    // Runs on the fetch's thread: only a queued call may touch the loop.
    fetch.NotifyWhenDone(
        [&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
    if (!fetch.Done()) {
        if (waits_.empty()) {
            setCursor(Qt::BusyCursor);
        }
        waits_.push_back(&fetch);
        const bool tooDeep = static_cast<int>(waits_.size()) > kMaxWaitDepth;
        loop.exec(tooDeep ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
        waits_.erase(std::find(waits_.begin(), waits_.end(), &fetch));
        if (waits_.empty()) {
            unsetCursor();
        }
    }
    // No call may reach the loop once it is gone.
    fetch.NotifyWhenDone(nullptr);
    return !closing_;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    closing_ = true;
    // A fill in progress takes this as a newer selection and stops at its next row.
    ++context_.state.fillGeneration;
    // Each wait's loop ends as soon as its request gives up, which Abort makes immediate.
    for (PageFetch* fetch : waits_) {
        fetch->Abort();
    }
    QWidget::closeEvent(event);
}

}  // namespace djfetch
