#pragma once
// The downloads list as the user works it: whole rows, names cut at the right with the name
// column taking the spare width, Home and End to the first and last rows as in the track list,
// new rows scrolled into view while the user follows the end, and completed rows leaving as
// their files, dragged out or copied with Ctrl+C.

#include <QTableView>

namespace djfetch {

class DownloadsModel;

class DownloadsView : public QTableView {
    Q_OBJECT

public:
    explicit DownloadsView(DownloadsModel* model, QWidget* parent = nullptr);

    // The width the columns other than the name take, with a failure reason such as
    // "下载失败：服务器拒绝 404" shown whole.
    int FixedColumnsWidth() const;

    // Every selected row, in list order.
    std::vector<int> SelectedRows() const;

    // Puts the files of the selected completed rows on the clipboard; false when there are none.
    bool CopySelectedFiles();

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;

private:
    // New rows are scrolled to unless the user has scrolled away from the end, or has several
    // rows selected: work on them, which a scroll would take away.
    bool FollowsNewRows() const;

    DownloadsModel* model_;
    bool followsEnd_ = true;  // the user's last scroll (wheel, scroll bar, keys) ended at the end
};

}  // namespace djfetch
