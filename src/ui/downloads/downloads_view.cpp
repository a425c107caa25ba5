#include "ui/downloads/downloads_view.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QPersistentModelIndex>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "ui/downloads/downloads_model.h"
#include "ui/downloads/progress_delegate.h"

namespace djfetch {

namespace {

// The texts each fixed column must show whole; the name column gets what is left.
constexpr const char* kWidestTexts[] = {"", "1023.9 MB", "100%", "10240 KB/s",
                                        "下载失败：服务器拒绝 404"};
constexpr int kCellPadding = 16;  // the style's margins on both sides and a little air

}  // namespace

DownloadsView::DownloadsView(DownloadsModel* model, QWidget* parent)
    : QTableView(parent), model_(model) {
    setObjectName("downloadsView");
    setModel(model);
    setItemDelegateForColumn(DownloadsModel::kProgress, new ProgressDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTextElideMode(Qt::ElideRight);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Files go out to a file manager or DJ software; nothing comes in.
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(20);
    QHeaderView* header = horizontalHeader();
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(DownloadsModel::kName, QHeaderView::Stretch);
    for (int column = DownloadsModel::kSize; column < DownloadsModel::kColumnCount; ++column) {
        const int text = fontMetrics().horizontalAdvance(QString::fromUtf8(kWidestTexts[column]));
        const int title = header->fontMetrics().horizontalAdvance(
            model->headerData(column, Qt::Horizontal).toString());
        header->setSectionResizeMode(column, QHeaderView::Interactive);
        header->resizeSection(column, std::max(text, title) + kCellPadding);
    }
}

int DownloadsView::FixedColumnsWidth() const {
    int width = 0;
    for (int column = DownloadsModel::kSize; column < DownloadsModel::kColumnCount; ++column) {
        width += horizontalHeader()->sectionSize(column);
    }
    return width;
}

std::vector<int> DownloadsView::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool DownloadsView::CopySelectedFiles() {
    QModelIndexList indexes;
    for (const int row : SelectedRows()) {
        indexes.push_back(model_->index(row, DownloadsModel::kName));
    }
    std::unique_ptr<QMimeData> files(model_->mimeData(indexes));
    if (files == nullptr) {
        return false;
    }
    QApplication::clipboard()->setMimeData(files.release());
    return true;
}

QModelIndex DownloadsView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // The rows are the items here: Home and End go to the first and last row, not along one.
    if (action == MoveHome || action == MoveEnd) {
        modifiers |= Qt::ControlModifier;
    }
    return QTableView::moveCursor(action, modifiers);
}

void DownloadsView::keyPressEvent(QKeyEvent* event) {
    // The files, not the text of the current cell; a row without a file copies nothing.
    if (event->matches(QKeySequence::Copy)) {
        CopySelectedFiles();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

bool DownloadsView::FollowsEnd(int lastRow) const {
    if (selectionModel()->selectedRows().size() > 1) {
        return false;
    }
    if (lastRow < 0) {
        return true;
    }
    const int top = rowViewportPosition(lastRow);
    return top >= 0 && top + rowHeight(lastRow) <= viewport()->height();
}

void DownloadsView::rowsInserted(const QModelIndex& parent, int start, int end) {
    // Asked before the rows count: the old last row decides whether the user followed the end.
    const bool follow = FollowsEnd(start - 1);
    QTableView::rowsInserted(parent, start, end);
    if (!follow) {
        return;
    }
    // The header learns of the rows after this view; the scroll waits until it has.
    const QPersistentModelIndex first = model_->index(start, DownloadsModel::kName);
    QTimer::singleShot(0, this, [this, first] {
        if (first.isValid()) {
            scrollTo(first, QAbstractItemView::PositionAtTop);
        }
    });
}

}  // namespace djfetch
