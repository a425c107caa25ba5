#include "ui/main_window/window_keys.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>
#include <array>

#include "ui/main_window/held_keys.h"

namespace djfetch {

namespace {

// Left to right and top to bottom through the left half, then the right half, then back to the
// left half's lower boxes; the player's own controls come in their row order.
constexpr std::array kTabOrder = {
    "songIdEdit",           "playButton",         "downloadButton",
    "categoryCombo",        "trackList",          "playerPlayPauseButton",
    "playerPositionSlider", "playerVolumeSlider", "mediaUrlEdit",
    "threadCountEdit",
};

bool IsEnterKey(const QKeyEvent& key) {
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

// Return in the song-ID box presses 播放, Ctrl+Return presses 下载; Return or Space on either
// button presses it. A held key repeats, a click never does: it clicks once. Space is taken from
// the button too, which clicks on every release: X's repeats come as release and press pairs.
class KeyFilter : public QObject {
public:
    KeyFilter(QWidget& window, QWidget* songIdBox, QAbstractButton* play, QAbstractButton* download)
        : QObject(&window), songIdBox_(songIdBox), play_(play), download_(download) {}

    HeldKeys& Keys() { return heldKeys_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease) {
            const auto& key = static_cast<const QKeyEvent&>(*event);
            heldKeys_.Release(key);
            return IsButton(watched) && key.key() == Qt::Key_Space;
        }
        if (event->type() == QEvent::FocusOut) {
            heldKeys_.Forget();
            return false;
        }
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto& key = static_cast<const QKeyEvent&>(*event);
        const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
        if (IsButton(watched) && key.key() == Qt::Key_Space) {
            if (modifiers != Qt::NoModifier) {
                return false;
            }
            if (heldKeys_.Press(key, reinterpret_cast<quintptr>(watched))) {
                static_cast<QAbstractButton*>(watched)->click();
            }
            return true;
        }
        if (!IsEnterKey(key)) {
            return false;
        }
        QAbstractButton* target = nullptr;
        if (watched == songIdBox_ && modifiers == Qt::NoModifier) {
            target = play_;
        } else if (watched == songIdBox_ && modifiers == Qt::ControlModifier) {
            target = download_;
        } else if (IsButton(watched) && modifiers == Qt::NoModifier) {
            target = static_cast<QAbstractButton*>(watched);
        }
        if (target == nullptr) {
            return false;
        }
        if (heldKeys_.Press(key, reinterpret_cast<quintptr>(watched))) {
            target->click();
        }
        return true;
    }

private:
    bool IsButton(const QObject* watched) const { return watched == play_ || watched == download_; }

    QWidget* songIdBox_;
    QAbstractButton* play_;
    QAbstractButton* download_;
    HeldKeys heldKeys_;
};

}  // namespace

HeldKeys& InstallWindowKeys(QWidget& window) {
    QWidget* previous = nullptr;
    for (const char* name : kTabOrder) {
        auto* widget = window.findChild<QWidget*>(name);
        Q_ASSERT(widget != nullptr);
        if (widget == nullptr) {
            continue;
        }
        if (previous != nullptr) {
            QWidget::setTabOrder(previous, widget);
        }
        previous = widget;
    }
    // The first stop has the focus when the window opens.
    if (auto* first = window.findChild<QWidget*>(kTabOrder.front())) {
        first->setFocus();
    }

    auto* songIdBox = window.findChild<QWidget*>("songIdEdit");
    auto* play = window.findChild<QAbstractButton*>("playButton");
    auto* download = window.findChild<QAbstractButton*>("downloadButton");
    auto* filter = new KeyFilter(window, songIdBox, play, download);
    for (QWidget* watched :
         {songIdBox, static_cast<QWidget*>(play), static_cast<QWidget*>(download)}) {
        if (watched != nullptr) {
            watched->installEventFilter(filter);
        }
    }

    // As the title bar's close button does.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Q), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* shortcut = new QShortcut(keys, &window);
        QObject::connect(shortcut, &QShortcut::activated, &window, &QWidget::close);
    }
    return filter->Keys();
}

}  // namespace djfetch
