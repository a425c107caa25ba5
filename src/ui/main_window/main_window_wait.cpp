// The window's page waits and its close: a nested event loop runs while a page is on its way,
// so the window paints, moves and closes; a close ends every wait at once.

#include <QCloseEvent>
#include <QEventLoop>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <algorithm>

#include "download/download_records.h"
#include "ui/downloads/downloads_window.h"
#include "ui/main_window/main_window.h"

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

bool MainWindow::ConfirmClose() {
    const int unfinished = CountUnfinishedDownloads(context_.state);
    if (unfinished == 0) {
        return true;
    }
    QMessageBox box(QMessageBox::Question, windowTitle(),
                    QString::fromUtf8("还有 %1 个下载未完成，退出将取消它们。").arg(unfinished),
                    QMessageBox::NoButton, this);
    box.setObjectName("closePromptBox");
    QPushButton* quit = box.addButton(QString::fromUtf8("退出"), QMessageBox::AcceptRole);
    quit->setObjectName("closePromptQuit");
    QPushButton* stay = box.addButton(QString::fromUtf8("继续下载"), QMessageBox::RejectRole);
    stay->setObjectName("closePromptStay");
    box.setDefaultButton(stay);
    box.setEscapeButton(stay);
    confirming_ = true;
    box.exec();
    confirming_ = false;
    return box.clickedButton() == quit;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // One prompt at a time: a second close while it is open waits for its answer.
    if (!closing_ && (confirming_ || !ConfirmClose())) {
        event->ignore();
        return;
    }
    closing_ = true;
    downloads_->hide();
    // A fill in progress takes this as a newer selection and stops at its next row.
    ++context_.state.fillGeneration;
    // Each wait's loop ends as soon as its request gives up, which Abort makes immediate.
    for (PageFetch* fetch : waits_) {
        fetch->Abort();
    }
    QWidget::closeEvent(event);
}

}  // namespace djfetch
