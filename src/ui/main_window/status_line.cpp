#include "ui/main_window/status_line.h"

namespace djfetch {

namespace {

QWidget* MakePart(QWidget* line, const char* name) {
    auto* part = new QWidget(line);
    part->setObjectName(name);
    part->setAttribute(Qt::WA_TransparentForMouseEvents);
    return part;
}

void SetName(QWidget& part, const QString& name) {
    if (part.accessibleName() != name) {
        part.setAccessibleName(name);
    }
}

}  // namespace

StatusLine::StatusLine(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // Named before its parts exist: a screen reader may ask for the line's role as they appear.
    setObjectName("statusLabel");
    text_ = MakePart(this, "statusText");
    notice_ = MakePart(this, "statusNotice");
    // The text part lies over the line, where a reader looking for what is on screen finds it;
    // the notice has no size, so it is heard as it shows but never read as part of the bar.
    text_->setAccessibleName(text);
    notice_->resize(0, 0);
    notice_->hide();
}

void StatusLine::ShowLine(const QString& line, bool outcome) {
    setText(line);
    SetName(*text_, line);
    // Hidden first, so that an outcome shown again (a second failure alike) shows anew.
    notice_->hide();
    if (outcome) {
        notice_->setAccessibleName(line);
        notice_->show();
    }
}

void StatusLine::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    text_->resize(size());
}

}  // namespace djfetch
