#pragma once
// The status line as a screen reader meets it. Orca speaks a changed text only where the focus
// is, so a download's end, written while the user is elsewhere, would go unheard: the line is a
// status bar named 状态 (Orca's "speak status bar" finds it), its text is a child that reads the
// current line, and each outcome (the end of a download, or its failure) also shows a
// notification object carrying that line, which Orca speaks wherever the focus is. The roles
// come from AccessibleWithRole (accessible_names.h), by the object names set here.

#include <QLabel>

namespace djfetch {

class StatusLine : public QLabel {
    Q_OBJECT

public:
    StatusLine(const QString& text, QWidget* parent);

    // Shows `line`. A line that is no change sends nothing; an outcome is announced each time.
    void ShowLine(const QString& line, bool outcome);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* text_ = nullptr;    // "statusText": the current line, for the status bar's reader
    QWidget* notice_ = nullptr;  // "statusNotice": shown with each outcome, hidden with the next
};

}  // namespace djfetch
