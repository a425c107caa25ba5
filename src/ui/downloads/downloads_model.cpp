/*
 * Keeps one table row per record in the app state's download list, with jobs_ and rows_ as
 * parallel vectors where index i holds the job id and the described row of the same record.
 * Refresh is the only writer: it describes every record again, updates changed rows in place,
 * appends new ones, or rebuilds everything when the ids no longer line up, and returns the jobs
 * that newly reached an ended state. The other methods read these vectors, falling back to the
 * records or the engine for paths, and turn completed rows into file lists for details, clipboard
 * and drags.
 */
#include "ui/downloads/downloads_model.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <map>

#include "download/download_naming.h"
#include "engine/download_engine.h"
#include "text/charset.h"
#include "ui/skin/plain_name.h"
#include "ui/skin/qt_text.h"

namespace djfetch {

namespace {

// Indexed by Column: five texts for kName through kStatus, and headerData checks the section
// against kColumnCount before indexing.
const char* const kHeaders[] = {"名称", "大小", "进度", "速度", "状态"};

// Queued, running and idle jobs are not ended; a job counts as ended once complete or failed,
// whatever its reason.
bool Ended(JobState state) {
    return state == JobState::kComplete || state == JobState::kFailed;
}

// Only these fields decide whether a row is replaced; a change in any other field of DownloadRow
// while these stay equal leaves the old row in rows_.
bool SameLook(const DownloadRow& a, const DownloadRow& b) {
    return a.name == b.name && a.size == b.size && a.percent == b.percent && a.rate == b.rate &&
           a.status == b.status && a.state == b.state;
}

}  // namespace

DownloadsModel::DownloadsModel(const AppState& state, QObject* parent)
    : QAbstractTableModel(parent), state_(state) {}

std::vector<JobId> DownloadsModel::Refresh(bool display) {
    const std::vector<DownloadRecord>& records = state_.downloads;
    // Records only grow at the end, except when the user clears some: then the rows start over.
    const bool prefix =
        jobs_.size() <= records.size() &&
        std::equal(jobs_.begin(), jobs_.end(), records.begin(),
                   [](JobId job, const DownloadRecord& record) { return job == record.jobId; });
    std::vector<JobId> ended;
    if (!prefix) {
        // A download that ended in the same tick as the clear is still reported once.
        std::map<JobId, JobState> before;
        for (size_t i = 0; i < jobs_.size(); ++i) {
            before[jobs_[i]] = rows_[i].state;
        }
        beginResetModel();
        jobs_.clear();
        rows_.clear();
        for (const DownloadRecord& record : records) {
            jobs_.push_back(record.jobId);
            rows_.push_back(DescribeDownload(state_, record));
            const auto was = before.find(record.jobId);
            if (Ended(rows_.back().state) && (was == before.end() || !Ended(was->second))) {
                ended.push_back(record.jobId);
            }
        }
        endResetModel();
        return ended;
    }
    // Valid because the prefix test guarantees records.size() is at least jobs_.size(), so
    // records[i] exists for every old row.
    for (size_t i = 0; i < jobs_.size(); ++i) {
        DownloadRow row = DescribeDownload(state_, records[i]);
        if (SameLook(row, rows_[i])) {
            continue;
        }
        if (Ended(row.state) && !Ended(rows_[i].state)) {
            ended.push_back(jobs_[i]);
        }
        rows_[i] = std::move(row);
        // With display false rows_ is still updated and ends are still reported; only the view
        // signal is skipped, and the window's showEvent announces all rows changed when it is
        // shown.
        if (display) {
            const int r = static_cast<int>(i);
            emit dataChanged(index(r, 0), index(r, kColumnCount - 1));
        }
    }
    // Records past the old end become new rows in one insert, covering first through
    // records.size()-1.
    if (jobs_.size() < records.size()) {
        const int first = static_cast<int>(jobs_.size());
        beginInsertRows(QModelIndex(), first, static_cast<int>(records.size()) - 1);
        for (size_t i = jobs_.size(); i < records.size(); ++i) {
            jobs_.push_back(records[i].jobId);
            rows_.push_back(DescribeDownload(state_, records[i]));
            if (Ended(rows_.back().state)) {
                ended.push_back(jobs_.back());  // refused at once: it ended as it came
            }
        }
        endInsertRows();
    }
    return ended;
}

JobId DownloadsModel::JobAt(int row) const {
    // Any row outside 0..rowCount()-1, including -1 from an invalid index, gives kNoJob.
    return row >= 0 && row < rowCount() ? jobs_[static_cast<size_t>(row)] : kNoJob;
}

const DownloadRecord* DownloadsModel::RecordAt(int row) const {
    const JobId job = JobAt(row);
    const auto index = static_cast<size_t>(row);
    // Rows and records line up but for a moment after a clear, until the next refresh.
    if (job != kNoJob && index < state_.downloads.size() && state_.downloads[index].jobId == job) {
        return &state_.downloads[index];
    }
    return FindDownload(state_, job);
}

int DownloadsModel::RowOfJob(JobId jobId) const {
    const auto it = std::find(jobs_.begin(), jobs_.end(), jobId);
    return it == jobs_.end() ? -1 : static_cast<int>(it - jobs_.begin());
}

int DownloadsModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has rows, and any valid parent has none.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int DownloadsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QString DownloadsModel::ShownName(int row) const {
    return PlainName(ToQString(Row(row).name));
}

QString DownloadsModel::FileOf(int row) const {
    // Where the file is now: named after its track, it is no longer where the job put it.
    const DownloadRecord* record = RecordAt(row);
    // With the record gone, the engine's own save path for the job is used instead.
    const ::djfetch::Text savePath = record != nullptr
                                         ? SavedFilePath(state_, *record)
                                         : GetJobInfo(state_.downloadEngine, JobAt(row)).savePath;
    // The stored path is GB18030 and is converted to UTF-8 before becoming a QString; an empty
    // path gives an empty string.
    return savePath.empty() ? QString() : QString::fromStdString(Gb18030ToUtf8(savePath));
}

QString DownloadsModel::Details(int row) const {
    QString details = ShownName(row);
    const QString file = QFileInfo(FileOf(row)).fileName();
    if (!file.isEmpty()) {
        // Each further piece is appended after a full-width semicolon, so the line stays one
        // sentence-like string.
        details += QStringLiteral("；文件：") + file;
    }
    const DownloadRecord* record = RecordAt(row);
    if (record != nullptr && !record->category.empty()) {
        details += QStringLiteral("；分类：") + ToQString(record->category);
    }
    if (!Row(row).reason.empty()) {
        details += QStringLiteral("；失败原因：") + ToQString(Row(row).reason);
    }
    // The naming note is added only for a completed row, even if the record carries one otherwise.
    if (record != nullptr && !record->namingNote.empty() && Row(row).state == JobState::kComplete) {
        details += QStringLiteral("；") + ToQString(record->namingNote);
    }
    return details;
}

QStringList DownloadsModel::CompletedFiles(std::vector<int> rows) const {
    // Sorting and removing duplicates gives each row once in row order; the contains check below
    // also drops a path reached from two different rows.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QStringList files;
    for (const int row : rows) {
        if (row < 0 || row >= rowCount() || Row(row).state != JobState::kComplete) {
            continue;
        }
        const QString file = FileOf(row);
        // A file is listed only if it is non-empty, not yet listed and exists on disk at this
        // moment.
        if (!file.isEmpty() && !files.contains(file) && QFileInfo::exists(file)) {
            files.push_back(file);
        }
    }
    return files;
}

QString DownloadsModel::Text(int row, int column) const {
    const DownloadRow& shown = Row(row);
    switch (column) {
        case kName:
            return ShownName(row);
        case kSize:
            return ToQString(shown.size);
        case kProgress:
            // A negative percent, an unknown size, shows an empty cell rather than "-1%".
            return shown.percent < 0 ? QString() : QString::number(shown.percent) + "%";
        case kRate:
            return ToQString(shown.rate);
        case kStatus:
            return ToQString(shown.status);
        default:
            return QString();
    }
}

QVariant DownloadsModel::data(const QModelIndex& index, int role) const {
    // Only the row is bounds-checked; an unknown column falls to Text's default and gives an empty
    // string.
    if (!index.isValid() || index.row() >= rowCount()) {
        return QVariant();
    }
    const DownloadRow& shown = Row(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return Text(index.row(), index.column());
        case Qt::ToolTipRole:
            return index.column() == kName || index.column() == kStatus
                       ? Text(index.row(), index.column())
                       : QVariant();
        case Qt::AccessibleDescriptionRole:
            return Details(index.row());
        case kPercentRole:
            return shown.percent;
        case kJobIdRole:
            // Job ids go out as qint64, matching the type the header names for kJobIdRole.
            return static_cast<qint64>(jobs_[static_cast<size_t>(index.row())]);
        case kStateRole:
            return static_cast<int>(shown.state);
        default:
            return QVariant();
    }
}

QVariant DownloadsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= kColumnCount) {
        return QVariant();
    }
    return QString::fromUtf8(kHeaders[section]);
}

Qt::ItemFlags DownloadsModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // Only completed rows can be dragged; the mime data below filters again for files actually on
    // disk.
    if (index.isValid() && index.row() < rowCount() &&
        Row(index.row()).state == JobState::kComplete) {
        flags |= Qt::ItemIsDragEnabled;
    }
    return flags;
}

QStringList DownloadsModel::mimeTypes() const {
    return {QStringLiteral("text/uri-list")};
}

QMimeData* DownloadsModel::mimeData(const QModelIndexList& indexes) const {
    std::vector<int> rows;
    for (const QModelIndex& index : indexes) {
        rows.push_back(index.row());
    }
    const QStringList files = CompletedFiles(std::move(rows));
    // With no completed file among the indexes there is nothing to drag or copy, and the caller
    // receives null.
    if (files.isEmpty()) {
        return nullptr;
    }
    QList<QUrl> urls;
    for (const QString& file : files) {
        urls.push_back(QUrl::fromLocalFile(file));
    }
    // Allocated without a parent and handed to the caller, which passes ownership on to the drag
    // or the clipboard.
    auto* data = new QMimeData;  // the drag or the clipboard takes it
    data->setUrls(urls);
    data->setText(files.join('\n'));
    return data;
}

}  // namespace djfetch
