#include "ui/main_window/track_list_view.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

namespace djfetch {

TrackListView::TrackListView(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);  // Tab leaves the list for the next control, as elsewhere
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setTextElideMode(Qt::ElideRight);
    // Fixed row heights keep appending rows cheap.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(18);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setMinimumSectionSize(0);
}

void TrackListView::setModel(QAbstractItemModel* model) {
    QTableView::setModel(model);
    QHeaderView* header = horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::Interactive);
    header->resizeSection(0, 300);
}

int TrackListView::SelectedRow() const {
    if (selectionModel() == nullptr) {
        return -1;
    }
    const QModelIndex current = currentIndex();
    if (current.isValid() && selectionModel()->isRowSelected(current.row(), QModelIndex())) {
        return current.row();
    }
    const std::vector<int> rows = SelectedRows();
    return rows.empty() ? -1 : rows.front();
}

std::vector<int> TrackListView::SelectedRows() const {
    std::vector<int> rows;
    if (selectionModel() == nullptr) {
        return rows;
    }
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TrackListView::mousePressEvent(QMouseEvent* event) {
    pressedIndex_ = indexAt(event->position().toPoint());
    pressedButton_ = event->button();
    // Ctrl or Shift with a left click only changes the selection: picking twenty tracks must
    // not start twenty previews.
    if (event->button() == Qt::LeftButton &&
        (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) != 0) {
        pressedIndex_ = QPersistentModelIndex();
    }
    QTableView::mousePressEvent(event);
}

void TrackListView::mouseReleaseEvent(QMouseEvent* event) {
    QTableView::mouseReleaseEvent(event);
    const QModelIndex released = indexAt(event->position().toPoint());
    const bool click = released.isValid() && pressedIndex_.isValid() &&
                       released.row() == pressedIndex_.row() && event->button() == pressedButton_;
    pressedIndex_ = QPersistentModelIndex();
    pressedButton_ = Qt::NoButton;
    if (!click || (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)) {
        return;
    }
    ReportClick(released, event->button());
}

QModelIndex TrackListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // One visible column: Home and End go to the first and the last row, not along the row.
    if (action == MoveHome || action == MoveEnd) {
        modifiers |= Qt::ControlModifier;
    }
    return QTableView::moveCursor(action, modifiers);
}

void TrackListView::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    Qt::MouseButton twin = Qt::NoButton;
    if (enter && modifiers == Qt::NoModifier) {
        twin = Qt::LeftButton;
    } else if ((enter && modifiers == Qt::ShiftModifier) ||
               (event->key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
               (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
        twin = Qt::RightButton;
    }
    if (twin == Qt::NoButton) {
        return QTableView::keyPressEvent(event);  // moving keys and the search by name
    }
    // A held key repeats; a click never does, and each one may start a page fetch.
    const QModelIndex current = currentIndex();
    if (current.isValid() && heldKeys_.Press(*event, static_cast<quintptr>(current.row()))) {
        ReportClick(current, twin);
    }
    event->accept();
}

void TrackListView::keyReleaseEvent(QKeyEvent* event) {
    heldKeys_.Release(*event);
    QTableView::keyReleaseEvent(event);
}

void TrackListView::focusOutEvent(QFocusEvent* event) {
    heldKeys_.Forget();
    QTableView::focusOutEvent(event);
}

void TrackListView::ReportClick(const QModelIndex& index, Qt::MouseButton button) {
    // The handlers read the selection, so it is set first: a preview takes its row alone; a
    // download takes the whole selection when the row belongs to it, else that row alone.
    const bool keepSelection =
        button == Qt::RightButton && selectionModel()->isRowSelected(index.row(), QModelIndex());
    selectionModel()->setCurrentIndex(
        index, keepSelection ? QItemSelectionModel::NoUpdate
                             : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (button == Qt::LeftButton) {
        emit RowLeftClicked();
    } else {
        emit RowRightClicked();
    }
}

}  // namespace djfetch
