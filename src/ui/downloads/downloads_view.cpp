#include "ui/downloads/downloads_view.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QPersistentModelIndex>
#include <QScrollBar>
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
constexpr int kCellPadding = 16;    // the style's margins on both sides and a little air
constexpr int kProgressWidth = 64;  // the bar with its percentage inside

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
        const int least = column == DownloadsModel::kProgress ? kProgressWidth : 0;
        header->resizeSection(column, std::max({text + kCellPadding, title + kCellPadding, least}));
    }
    // Only the user's own scrolling says whether the end is followed (and the keys that move
    // the cursor, below); the window's own scrolls do not. The position is already the new one
    // here.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] {
        followsEnd_ = verticalScrollBar()->sliderPosition() >= verticalScrollBar()->maximum();
    });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { followsEnd_ = true; });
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
    const QModelIndex before = currentIndex();
    QTableView::keyPressEvent(event);
    // Moving the cursor from the keyboard is scrolling too: away from the last row, the view
    // stays with the cursor.
    if (currentIndex() != before && currentIndex().isValid()) {
        followsEnd_ = currentIndex().row() == model_->rowCount() - 1;
    }
}

bool DownloadsView::FollowsNewRows() const {
    return followsEnd_ && selectionModel()->selectedRows().size() <= 1;
}

void DownloadsView::rowsInserted(const QModelIndex& parent, int start, int end) {
    QTableView::rowsInserted(parent, start, end);
    if (!FollowsNewRows()) {
        return;
    }
    // The header learns of the rows after this view; the scroll waits until it has. All the
    // new rows when they fit, else as many as fit from the first.
    const QPersistentModelIndex first = model_->index(start, DownloadsModel::kName);
    const QPersistentModelIndex last = model_->index(end, DownloadsModel::kName);
    QTimer::singleShot(0, this, [this, first, last] {
        if (first.isValid() && last.isValid()) {
            scrollTo(last);
            scrollTo(first);
        }
    });
}

}  // namespace djfetch
