#pragma once
// The downloads window's rows: one per download asked for in this run, read from the app
// state's records and the engine's per-job queries on each tick. Names are shown without the
// site's markup; each row also describes itself in full (name, file, reason) for the line
// under the list and a screen reader, and completed rows drag out as their files.

#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

#include "app/app_state.h"
#include "download/download_row.h"

namespace djfetch {

class DownloadsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { kName, kSize, kProgress, kRate, kStatus, kColumnCount };
    // Raw values beside the texts, so the delegate and the actions never parse a text.
    static constexpr int kPercentRole = Qt::UserRole + 1;  // int, -1 while the size is unknown
    static constexpr int kJobIdRole = Qt::UserRole + 2;    // qint64
    static constexpr int kStateRole = Qt::UserRole + 3;    // int, a JobState

    explicit DownloadsModel(const AppState& state, QObject* parent = nullptr);

    // Reads every record again: new ones become rows at the end, cleared ones go. With
    // `display` false (the window is hidden) only the rows' states are kept, and no view is
    // told. Returns the jobs that ended since the last refresh.
    std::vector<JobId> Refresh(bool display);

    const DownloadRow& Row(int row) const { return rows_[static_cast<size_t>(row)]; }
    JobId JobAt(int row) const;
    // The record the row shows; null once it has been cleared.
    const DownloadRecord* RecordAt(int row) const;
    int RowOfJob(JobId jobId) const;  // -1 when no row shows it

    // The name as shown: without markup, character references decoded.
    QString ShownName(int row) const;
    // The file the row's download writes (or where naming put it), as the file system spells
    // it; empty when none.
    QString FileOf(int row) const;
    // The whole name, the saved file's name, the category it was listed under and, for a
    // failure, the whole reason (for a finished file, what naming it left to say): one line.
    QString Details(int row) const;
    // The files of the completed rows among `rows` that are on disk, each once, in row order.
    QStringList CompletedFiles(std::vector<int> rows) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    // text/uri-list of the completed rows' files (and their paths as text); nothing without one.
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

private:
    QString Text(int row, int column) const;

    const AppState& state_;
    std::vector<JobId> jobs_;  // the record each row shows, by job id
    std::vector<DownloadRow> rows_;
};

}  // namespace djfetch
