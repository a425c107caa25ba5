#include "ui/skin/skin_style.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

#include "ui/skin/artwork.h"

namespace djfetch {

namespace {

// Two pixels inside the control's edge, drawn over the base style's own border: a solid outer
// line and a softer inner one, so it reads on the light window and on the dark player alike.
void DrawFocusFrame(const QStyleOption& option, QPainter& painter) {
    if (!(option.state & QStyle::State_HasFocus)) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(kFocusFrame);
    painter.drawRect(option.rect.adjusted(0, 0, -1, -1));
    QColor inner = kFocusFrame;
    inner.setAlpha(110);
    painter.setPen(inner);
    painter.drawRect(option.rect.adjusted(1, 1, -2, -2));
    painter.restore();
}

}  // namespace

SkinStyle::SkinStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}

void SkinStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                              QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element == PE_FrameLineEdit || element == PE_PanelButtonCommand) {
        DrawFocusFrame(*option, *painter);
    }
}

void SkinStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const {
    QProxyStyle::drawControl(element, option, painter, widget);
    // The track list's frame; labels share the element but never take the focus.
    if (element == CE_ShapedFrame) {
        DrawFocusFrame(*option, *painter);
    }
}

void SkinStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                   QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control == CC_ComboBox || control == CC_Slider || control == CC_ToolButton) {
        DrawFocusFrame(*option, *painter);
    }
}

}  // namespace djfetch
