#pragma once
// A button drawn from three images: normal, under the pointer, pressed.

#include <QAbstractButton>
#include <QPixmap>

namespace djfetch {

class ImageButton : public QAbstractButton {
    Q_OBJECT

public:
    ImageButton(QPixmap normal, QPixmap hover, QPixmap pressed, QWidget* parent = nullptr);

    QSize sizeHint() const override { return normal_.deviceIndependentSize().toSize(); }

    // The image the button shows now; tests read it to check the three looks.
    const QPixmap& CurrentImage() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap normal_;
    QPixmap hover_;
    QPixmap pressed_;
    bool hovered_ = false;
};

}  // namespace djfetch
