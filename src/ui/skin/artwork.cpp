/*
 * Every picture is painted with QPainter onto a transparent premultiplied ARGB image, then
 * returned as an image or a pixmap. The window icon is drawn in a 256-unit space and scaled to
 * each size, and WindowIcon collects one pixmap per entry of IconSizes. The title bar buttons are
 * fixed 30-pixel images whose background depends on the look. The small player and list glyphs
 * share one helper that scales a 16-unit drawing.
 */
#include "ui/skin/artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

namespace djfetch {

QList<int> IconSizes() {
    return {16, 20, 24, 32, 40, 48, 64, 72, 80, 96, 128, 256};
}

QImage IconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 256 unit square, so every size has the same shapes.
    painter.scale(size / 256.0, size / 256.0);

    QLinearGradient background(0, 0, 256, 256);
    background.setColorAt(0, kTitleBarTop);
    background.setColorAt(1, kTitleBarBottom);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(8, 8, 240, 240), 52, 52);

    // The record: a dark disc with a light label and a hole.
    const QPointF centre(112, 112);
    QRadialGradient disc(centre, 92);
    disc.setColorAt(0, QColor(70, 60, 80));
    disc.setColorAt(1, QColor(24, 20, 30));
    painter.setBrush(disc);
    painter.drawEllipse(centre, 92, 92);
    // Below 32 pixels the two groove rings are skipped. At 16 pixels their 4-unit pen would scale
    // to 0.25 pixels, too thin to show.
    if (size >= 32) {
        painter.setPen(QPen(QColor(255, 255, 255, 40), 4));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, 70, 70);
        painter.drawEllipse(centre, 52, 52);
        painter.setPen(Qt::NoPen);
    }
    painter.setBrush(QColor(255, 214, 92));
    painter.drawEllipse(centre, 34, 34);
    painter.setBrush(QColor(24, 20, 30));
    painter.drawEllipse(centre, 9, 9);

    // The download arrow over the lower right corner, with a white rim so it reads when small.
    QPolygonF arrow;
    // The shaft runs from x 162 to 210 down to y 176. The head then spans 136 to 236 and ends in a
    // point at (186, 234); at 16 pixels that point lands near (11.6, 14.6).
    arrow << QPointF(162, 120) << QPointF(210, 120) << QPointF(210, 176) << QPointF(236, 176)
          << QPointF(186, 234) << QPointF(136, 176) << QPointF(162, 176);
    // drawPolygon fills and then strokes, so the 12-unit white rim sits centred on the outline. It
    // covers 6 units of the green edge and reaches 6 units beyond it.
    painter.setPen(QPen(Qt::white, 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(QColor(40, 200, 120));
    painter.drawPolygon(arrow);
    return image;
}

QIcon WindowIcon() {
    QIcon icon;
    for (int size : IconSizes()) {
        // Each size is drawn afresh rather than scaled from one image, so the small sizes get the
        // record without its rings.
        icon.addPixmap(QPixmap::fromImage(IconImage(size)));
    }
    return icon;
}

QPixmap TitleButtonImage(TitleButtonKind kind, ButtonLook look) {
    QImage image(kTitleButtonSize, kTitleButtonSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // The face leaves a 3-pixel margin inside the 30-pixel image. The Normal look draws no face at
    // all, only the glyph.
    const QRectF face(3, 3, 24, 24);
    painter.setPen(Qt::NoPen);
    if (look == ButtonLook::Hover) {
        painter.setBrush(kind == TitleButtonKind::Close ? QColor(232, 48, 72)
                                                        : QColor(255, 255, 255, 70));
        painter.drawRoundedRect(face, 5, 5);
    } else if (look == ButtonLook::Pressed) {
        painter.setBrush(kind == TitleButtonKind::Close ? QColor(170, 24, 48)
                                                        : QColor(0, 0, 0, 70));
        painter.drawRoundedRect(face, 5, 5);
    }

    // Pressed shifts the glyph half a pixel right and one pixel down, so the button seems pushed
    // in.
    const QPointF shift = look == ButtonLook::Pressed ? QPointF(0.5, 1) : QPointF(0, 0);
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    if (kind == TitleButtonKind::Minimize) {
        painter.drawLine(QPointF(9.5, 19.5) + shift, QPointF(20.5, 19.5) + shift);
    } else {
        painter.drawLine(QPointF(10, 10) + shift, QPointF(20, 20) + shift);
        painter.drawLine(QPointF(20, 10) + shift, QPointF(10, 20) + shift);
    }
    // The painter is ended before the image is turned into a pixmap, so no painting is still open
    // on it.
    painter.end();
    return QPixmap::fromImage(image);
}

namespace {

// A glyph drawn on a 16 unit square, white unless `draw` picks its own brush.
template <typename Draw>
QPixmap Glyph(int size, Draw draw) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scaling by size/16 keeps each glyph's shape at any size; at 20 pixels, for example, one unit
    // becomes 1.25 pixels.
    painter.scale(size / 16.0, size / 16.0);
    painter.setPen(Qt::NoPen);
    // This light brush is the default that each glyph's drawing fills with unless it sets its own.
    painter.setBrush(QColor(240, 236, 248));
    draw(painter);
    painter.end();
    return QPixmap::fromImage(image);
}

}  // namespace

QPixmap PlayGlyph(int size) {
    return Glyph(size, [](QPainter& painter) {
        painter.drawPolygon(QPolygonF() << QPointF(4, 2.5) << QPointF(13.5, 8) << QPointF(4, 13.5));
    });
}

QPixmap PauseGlyph(int size) {
    return Glyph(size, [](QPainter& painter) {
        painter.drawRect(QRectF(3.5, 3, 3.5, 10));
        painter.drawRect(QRectF(9, 3, 3.5, 10));
    });
}

QPixmap VolumeGlyph(int size) {
    return Glyph(size, [](QPainter& painter) {
        painter.drawPolygon(QPolygonF() << QPointF(2, 6) << QPointF(5, 6) << QPointF(9, 2.5)
                                        << QPointF(9, 13.5) << QPointF(5, 10) << QPointF(2, 10));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(240, 236, 248), 1.4, Qt::SolidLine, Qt::RoundCap));
        // Arc angles are in sixteenths of a degree, so each arc runs from -60 to +60 degrees. That
        // is the right-hand side of its ellipse, drawn as two sound waves of growing size.
        painter.drawArc(QRectF(7, 5, 5, 6), -60 * 16, 120 * 16);
        painter.drawArc(QRectF(6, 2.5, 8.5, 11), -60 * 16, 120 * 16);
    });
}

QPixmap DownloadedMark(int size) {
    return Glyph(size, [](QPainter& painter) {
        // The disc replaces the default light brush with green. The tick after it is only a white
        // pen stroke with no fill.
        painter.setBrush(QColor(46, 150, 80));
        painter.drawEllipse(QRectF(1, 1, 14, 14));
        painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(QPolygonF({QPointF(4.5, 8.2), QPointF(7, 10.8), QPointF(11.5, 5.5)}));
    });
}

}  // namespace djfetch
