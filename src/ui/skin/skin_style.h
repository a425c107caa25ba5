#pragma once
// The window's look: Qt's Fusion style with a focus frame in the skin's colours around the
// control that has the keyboard focus (buttons, edit boxes, the combo box, the track list and
// the player's controls), so a keyboard user always sees where the next key goes.

#include <QProxyStyle>

namespace djfetch {

class SkinStyle : public QProxyStyle {
    Q_OBJECT

public:
    SkinStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
};

}  // namespace djfetch
