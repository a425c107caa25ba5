// The start-up bench's yardstick: a bare Qt Widgets window of the main window's size, built as
// the program is built, reporting its first frame as the program's driver does.

#include <QApplication>
#include <QWidget>

#include "first_paint_reporter.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setFixedSize(612, 293);
    window.move(50, 50);
    window.show();
    return QApplication::exec();
}
