#pragma once
// The downloads window's rows: one per download asked for in this run, read from the app
// state's records and the engine's per-job queries on each tick.

#include <QAbstractTableModel>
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
    int RowOfJob(JobId jobId) const;  // -1 when no row shows it

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QString Text(int row, int column) const;

    const AppState& state_;
    std::vector<JobId> jobs_;  // the record each row shows, by job id
    std::vector<DownloadRow> rows_;
};

}  // namespace djfetch
