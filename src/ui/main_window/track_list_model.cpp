/*
 * Keeps each track row's two text cells and its downloaded flag, and tells views about new rows
 * only in batches. AppendRow grows rows_ and marked_ together and starts a single-shot timer. When
 * it fires, AnnouncePendingRows inserts every row past announcedRows_, which is all rowCount
 * reports. SetCell and SetMarked always store, but emit changes only for rows views already know.
 * data shows only the name column, adding the mark as a tick and, for tips and screen readers, as
 * words.
 */
#include "ui/main_window/track_list_model.h"

#include "ui/skin/artwork.h"
#include "ui/skin/plain_name.h"
#include "ui/skin/utf8_source_check.h"

namespace djfetch {

namespace {

constexpr int kMarkSize = 12;  // fits the list's 18-pixel rows

}  // namespace

TrackListModel::TrackListModel(QObject* parent)
    : QAbstractTableModel(parent), mark_(DownloadedMark(kMarkSize)) {
    batchTimer_.setSingleShot(true);
    batchTimer_.setInterval(kBatchIntervalMs);
    connect(&batchTimer_, &QTimer::timeout, this, &TrackListModel::AnnouncePendingRows);
}

int TrackListModel::AppendRow() {
    rows_.emplace_back();
    marked_.push_back(false);
    // Restarting a running timer would put the batch off for as long as appends keep coming, so it
    // is started only when idle.
    if (!batchTimer_.isActive()) {
        batchTimer_.start();
    }
    // The new row is valid for SetCell and Cell at once, though views do not see it until the next
    // batch.
    return TotalRows() - 1;
}

bool TrackListModel::Holds(int row, int column) const {
    return row >= 0 && row < TotalRows() && column >= 0 && column < kColumnCount;
}

void TrackListModel::SetCell(int row, int column, const QString& text) {
    if (!Holds(row, column)) {
        return;
    }
    rows_[static_cast<size_t>(row)][static_cast<size_t>(column)] = text;
    // Rows past announcedRows_ lie outside rowCount, so a change signal for them would name an
    // index views do not have.
    if (row < announcedRows_ && column < kShownColumns) {
        const QModelIndex cell = index(row, column);
        emit dataChanged(cell, cell, {Qt::DisplayRole});
    }
}

QString TrackListModel::Cell(int row, int column) const {
    return Holds(row, column) ? rows_[static_cast<size_t>(row)][static_cast<size_t>(column)]
                              : QString();
}

void TrackListModel::SetMarked(int row, bool marked) {
    // An unchanged flag returns early, so a view is not asked to repaint or reread the cell.
    if (!Holds(row, 0) || marked_[static_cast<size_t>(row)] == marked) {
        return;
    }
    marked_[static_cast<size_t>(row)] = marked;
    if (row < announcedRows_) {
        const QModelIndex cell = index(row, 0);
        emit dataChanged(cell, cell, {Qt::DecorationRole, Qt::AccessibleTextRole, Qt::ToolTipRole});
    }
}

bool TrackListModel::Marked(int row) const {
    return Holds(row, 0) && marked_[static_cast<size_t>(row)];
}

void TrackListModel::Clear() {
    // Stopped first, so a pending batch cannot announce rows after the reset removed them.
    batchTimer_.stop();
    beginResetModel();
    rows_.clear();
    marked_.clear();
    announcedRows_ = 0;
    endResetModel();
}

void TrackListModel::AnnouncePendingRows() {
    if (announcedRows_ == TotalRows()) {
        return;
    }
    // With 10 rows announced and 25 held, rows 10 to 24 go in one insertion.
    beginInsertRows(QModelIndex(), announcedRows_, TotalRows() - 1);
    announcedRows_ = TotalRows();
    endInsertRows();
}

int TrackListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : announcedRows_;
}

int TrackListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kShownColumns;
}

QVariant TrackListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::DecorationRole &&
        role != Qt::AccessibleTextRole) {
        return QVariant();
    }
    if (!index.isValid() || index.row() >= announcedRows_ || index.column() >= kShownColumns ||
        !Holds(index.row(), index.column())) {
        return QVariant();
    }
    const bool marked = marked_[static_cast<size_t>(index.row())];
    if (role == Qt::DecorationRole) {
        return marked ? QVariant(mark_) : QVariant();
    }
    // An empty value leaves a screen reader on the shown name.
    if (role == Qt::AccessibleTextRole && !marked) {
        return QVariant();  // read as shown
    }
    // Shown and read without the site's markup; Cell keeps it for the handlers.
    const QString name = PlainName(Cell(index.row(), index.column()));
    if (role == Qt::DisplayRole || !marked) {
        return name;
    }
    // The tick says it to the eye; a screen reader and the tip say it in words.
    return name + (role == Qt::AccessibleTextRole ? QStringLiteral("，已下载")
                                                  : QStringLiteral("（已下载）"));
}

QVariant TrackListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section != 0) {
        return QVariant();
    }
    return QStringLiteral("舞曲名称-左键单击试听--右键单击下载");
}

}  // namespace djfetch
