#pragma once
// The track list in report style, with extended selection (Ctrl+click, Shift+click,
// Shift+arrows, Ctrl+A). A plain left click on a row selects that row alone and reports it; a
// right click on a selected row keeps the selection, on another row selects that row alone, and
// then reports it. The keys that stand for the two clicks do the same with the current row.

#include <QPersistentModelIndex>
#include <QTableView>
#include <vector>

#include "ui/main_window/held_keys.h"

namespace djfetch {

class TrackListView : public QTableView {
    Q_OBJECT

public:
    explicit TrackListView(QWidget* parent = nullptr);

    // Sets the model and fixes the name column at 300 pixels (the model shows views no other).
    void setModel(QAbstractItemModel* model) override;

    // The current row when it is selected, else the first selected row, else -1.
    int SelectedRow() const;
    // Every selected row, in list order.
    std::vector<int> SelectedRows() const;
    // The click keys' holds, to be told where to ask about the keyboard.
    HeldKeys& Keys() { return heldKeys_; }

signals:
    void RowLeftClicked();
    void RowRightClicked();

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ReportClick(const QModelIndex& index, Qt::MouseButton button);

    QPersistentModelIndex pressedIndex_;  // row under the pointer at the press
    Qt::MouseButton pressedButton_ = Qt::NoButton;
    HeldKeys heldKeys_;  // the click keys act once per row while held
};

}  // namespace djfetch
