#pragma once
// The downloads window (下载列表): a top-level window in the main window's skin that lists every
// download asked for in this run with its size, progress, rate and state, and acts on the
// selected rows: open the folder, cancel, retry, clear. One 100 ms tick refreshes every row.

#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

#include "app/event_handlers.h"
#include "engine/download_engine.h"

class QPushButton;
class QTableView;
class QTimer;

namespace djfetch {

class DesktopServices;
class DownloadsModel;
class TitleBar;

class DownloadsWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 560;
    static constexpr int kHeight = 300;
    static constexpr int kTickMs = 100;

    // A window of its own that `owner` keeps (it goes with the owner); `context` must outlive it.
    DownloadsWindow(AppContext& context, QWidget* owner);

    // Shows and raises the window and, for a record index other than -1, selects that row and
    // scrolls it into view. Takes the focus only with `activate`: when the window comes up by
    // itself, the keys stay where the user was typing.
    void ShowRow(int record, bool activate);

    DownloadsModel& Model() { return *model_; }

    // The desktop hears of every download that ends and of the overall progress, shows the
    // files for 打开文件夹, and brings this window up from its notices. Until set, 打开文件夹
    // opens the folders itself. `desktop` must outlive the window.
    void SetDesktop(DesktopServices& desktop);

    // The row actions, on the selected rows.
    void OpenFolders();
    void CancelSelected();
    void RetrySelected();
    void ClearSelected();

signals:
    // Return or a double-click on a completed row: play that file.
    void PlayFile(const QString& file);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateControls();
    void InstallKeys();
    void Tick();
    void UpdateButtons();
    void ShowMenu(const QPoint& at);
    std::vector<JobId> SelectedJobs() const;
    void TellDesktop(const std::vector<JobId>& ended);
    void PlayRow(const QModelIndex& index);

    AppContext& context_;
    DownloadsModel* model_ = nullptr;
    TitleBar* titleBar_ = nullptr;
    QTableView* view_ = nullptr;
    QPushButton* openFolderButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* retryButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QTimer* tick_ = nullptr;
    std::function<void(const QStringList&)> showFiles_;
    DesktopServices* desktop_ = nullptr;
};

}  // namespace djfetch
