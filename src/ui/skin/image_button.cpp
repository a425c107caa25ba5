/*
 * The button picks one of three pixmaps at each paint. It shows the pressed image while the button
 * is down, otherwise the hover image while the pointer is inside, otherwise the normal one.
 */
#include "ui/skin/image_button.h"

#include <QPainter>

namespace djfetch {

ImageButton::ImageButton(QPixmap normal, QPixmap hover, QPixmap pressed, QWidget* parent)
    : QAbstractButton(parent),
      normal_(std::move(normal)),
      hover_(std::move(hover)),
      pressed_(std::move(pressed)) {
    // NoFocus keeps these mouse-only buttons out of the Tab order.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

const QPixmap& ImageButton::CurrentImage() const {
    if (isDown()) {
        return pressed_;
    }
    return hovered_ ? hover_ : normal_;
}

void ImageButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(rect(), CurrentImage());
}

void ImageButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ImageButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace djfetch
