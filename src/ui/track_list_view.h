#pragma once
// The track list in report style. A left or a right click on a row makes that row the
// selected one and then reports the click; the keys that stand for the two clicks do the same
// with the current row.

#include <QPersistentModelIndex>
#include <QTableView>

#include "ui/held_keys.h"

namespace djfetch {

class TrackListView : public QTableView {
    Q_OBJECT

public:
    explicit TrackListView(QWidget* parent = nullptr);

    // Sets the model and fixes the name column at 300 pixels (the model shows views no other).
    void setModel(QAbstractItemModel* model) override;

    // The selected row, or -1.
    int SelectedRow() const;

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
