/*
 * A child widget pinned to the top of its window lays out an icon, a title and two image buttons
 * over a horizontal gradient. It follows the window's width by filtering the window's resize
 * events. The buttons call the window's minimize and close slots directly. A left press asks the
 * window system to move the window, and only if that is refused does the bar track the pointer
 * itself until release.
 */
#include "ui/skin/title_bar.h"

#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <utility>

#include "ui/skin/artwork.h"
#include "ui/skin/image_button.h"
#include "ui/skin/window_fonts.h"

namespace djfetch {

namespace {

ImageButton* MakeButton(TitleButtonKind kind, QWidget* parent) {
    return new ImageButton(TitleButtonImage(kind, ButtonLook::Normal),
                           TitleButtonImage(kind, ButtonLook::Hover),
                           TitleButtonImage(kind, ButtonLook::Pressed), parent);
}

}  // namespace

TitleBar::TitleBar(QWidget* window)
    : QWidget(window),
      icon_(new QLabel(this)),
      title_(new QLabel(this)),
      minimize_(MakeButton(TitleButtonKind::Minimize, this)),
      close_(MakeButton(TitleButtonKind::Close, this)) {
    setObjectName("titleBar");

    icon_->setObjectName("titleIcon");
    icon_->setGeometry(8, 8, 16, 16);
    icon_->setPixmap(QPixmap::fromImage(IconImage(16)));

    title_->setObjectName("titleLabel");
    title_->setFont(SongFont());
    QPalette palette = title_->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    title_->setPalette(palette);
    // The bar drags the window also where the label covers it.
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon_->setAttribute(Qt::WA_TransparentForMouseEvents);

    close_->setObjectName("closeButton");
    minimize_->setObjectName("minimizeButton");
    for (const auto& [button, name] : {std::pair{close_, "关闭"}, std::pair{minimize_, "最小化"}}) {
        button->setToolTip(QString::fromUtf8(name));
        button->setAccessibleName(QString::fromUtf8(name));
    }
    // The bar is laid out once now, since the filter installed below only sees later resizes.
    FitWidth(window->width());
    // A window that can be resized takes its bar along.
    window->installEventFilter(this);

    connect(minimize_, &QAbstractButton::clicked, window, &QWidget::showMinimized);
    connect(close_, &QAbstractButton::clicked, window, &QWidget::close);
}

void TitleBar::FitWidth(int width) {
    setGeometry(0, 0, width, kHeight);
    // The title starts after the 30-pixel icon area and stops 8 pixels before the two buttons. For
    // a 400-pixel window it is 400 - 30 - 60 - 8 = 302 pixels wide.
    title_->setGeometry(30, 0, width - 30 - 2 * kTitleButtonSize - 8, kHeight);
    // This centres the buttons vertically: (32 - 30) / 2 = 1 pixel from the top.
    const int buttonTop = (kHeight - kTitleButtonSize) / 2;
    close_->setGeometry(width - kTitleButtonSize - 2, buttonTop, kTitleButtonSize,
                        kTitleButtonSize);
    // Minimize sits directly to the left of close, which stays 2 pixels in from the right edge.
    minimize_->setGeometry(close_->x() - kTitleButtonSize, buttonTop, kTitleButtonSize,
                           kTitleButtonSize);
}

bool TitleBar::eventFilter(QObject* watched, QEvent* event) {
    // Only the parent's resizes are handled. Returning the base result does not swallow the event,
    // so the window still handles it.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        FitWidth(parentWidget()->width());
    }
    return QWidget::eventFilter(watched, event);
}

void TitleBar::SetTitle(const QString& title) {
    title_->setText(title);
}

void TitleBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0, kTitleBarTop);
    gradient.setColorAt(1, kTitleBarBottom);
    painter.fillRect(rect(), gradient);
}

void TitleBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return QWidget::mousePressEvent(event);
    }
    // The window system moves the window where it can; elsewhere we follow the pointer.
    QWindow* handle = window()->windowHandle();
    // When startSystemMove succeeds, the window system owns the drag and no manual tracking
    // starts.
    if (handle != nullptr && handle->startSystemMove()) {
        return;
    }
    dragging_ = true;
    // The offset is the pointer's distance from the window's top-left corner. A press at global
    // (500, 300) on a window at (400, 280) keeps (100, 20), and each move then puts the window at
    // the pointer minus that.
    dragOffset_ = event->globalPosition().toPoint() - window()->pos();
}

void TitleBar::mouseMoveEvent(QMouseEvent* event) {
    // The window moves only during a manual drag and only while the left button is still held.
    if (dragging_ && (event->buttons() & Qt::LeftButton)) {
        window()->move(event->globalPosition().toPoint() - dragOffset_);
    }
}

void TitleBar::mouseReleaseEvent(QMouseEvent* event) {
    // Any release ends a manual drag, whichever button it is.
    dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

}  // namespace djfetch
