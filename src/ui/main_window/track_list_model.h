#pragma once
// The track list's rows: a name and the play-page address per row, and a mark (a tick, read as
// 已下载) on the rows whose tracks are already in the download folder. Views see only the name
// column, so the address stays out of sight and out of a screen reader's table; the handlers read
// it through Cell. Appending is cheap: new rows are announced to the view in batches at display
// rate, not one repaint per row.

#include <QAbstractTableModel>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <array>
#include <vector>

namespace djfetch {

class TrackListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kColumnCount = 2;       // what each row holds
    static constexpr int kShownColumns = 1;      // what views see: the name
    static constexpr int kBatchIntervalMs = 16;  // about one display frame

    explicit TrackListModel(QObject* parent = nullptr);

    // Rows the handlers see, including those the view has not been told about yet.
    int TotalRows() const { return static_cast<int>(rows_.size()); }
    int AppendRow();
    void SetCell(int row, int column, const QString& text);
    QString Cell(int row, int column) const;
    void SetMarked(int row, bool marked);
    bool Marked(int row) const;
    void Clear();
    // Tells the view about every row appended since the last batch.
    void AnnouncePendingRows();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    bool Holds(int row, int column) const;

    std::vector<std::array<QString, kColumnCount>> rows_;
    std::vector<bool> marked_;  // beside rows_
    int announcedRows_ = 0;     // what rowCount reports
    QTimer batchTimer_;
    QPixmap mark_;
};

}  // namespace djfetch
