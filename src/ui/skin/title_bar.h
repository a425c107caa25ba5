#pragma once
// The frameless window's own title bar: icon, title text, minimize and close (named for a screen
// reader in every window that has the bar), and dragging. It keeps the window's width.

#include <QPoint>
#include <QWidget>

class QLabel;

namespace djfetch {

class ImageButton;

class TitleBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 32;  // fits in the 37 pixels above the first controls

    explicit TitleBar(QWidget* window);

    void SetTitle(const QString& title);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FitWidth(int width);

    QLabel* icon_;
    QLabel* title_;
    ImageButton* minimize_;
    ImageButton* close_;
    bool dragging_ = false;  // a manual move, where the window system cannot move the window
    QPoint dragOffset_;
};

}  // namespace djfetch
