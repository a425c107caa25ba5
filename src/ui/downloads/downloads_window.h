#pragma once
// The downloads window (下载列表): a top-level window in the main window's skin that lists every
// download asked for in this run with its size, progress, rate and state, and acts on the
// selected rows: open the folder, cancel, retry, clear, name finished files after their tracks.
// Under the list, the current row in full and a summary of all rows. One 100 ms tick refreshes
// every row and the summary.
// Its parts: downloads_buttons.cpp (buttons, keys, menu), downloads_actions.cpp (what they do),
// downloads_naming.cpp (按曲名命名), downloads_desktop.cpp (what the desktop hears).

#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "app/event_handlers.h"
#include "engine/download_engine.h"

class QLabel;
class QPushButton;
class QTimer;

namespace djfetch {

class BatchProgress;
class DesktopServices;
class DownloadsModel;
class DownloadsView;
class RowAnnouncer;
class TitleBar;
class TrackNamer;
struct NamedRow;

class DownloadsWindow : public QWidget {
    Q_OBJECT

public:
    // It can be made larger without limit, and no smaller than this.
    static constexpr int kMinWidth = 560;
    static constexpr int kMinHeight = 300;
    static constexpr int kTickMs = 100;

    // A window of its own that `owner` keeps (it goes with the owner), first shown beside it;
    // `context` must outlive it.
    DownloadsWindow(AppContext& context, QWidget* owner);
    ~DownloadsWindow() override;

    // Shows and raises the window and, for a record index other than -1, selects that row and
    // scrolls it into view. Takes the focus only with `activate`: when the window comes up by
    // itself, the keys stay where the user was typing. Brought up by the user (`activate`,
    // record -1), it also reads out the current row.
    void ShowRow(int record, bool activate);

    // Announces the current row (Ctrl+J); the newest row becomes current when none is.
    void ReadCurrentRow();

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
    // 按曲名命名: renames the selected completed rows' files after their tracks and tags them (a
    // row named before whose tags failed gets its tags only), off the GUI thread; the outcome is
    // announced when all are done, and shown under the list until the next action.
    void NameSelected();

    // Removes, off the GUI thread, the hidden copies for tags that a program no longer running
    // left in the download folder. Once, when the program has started.
    void RemoveLeftoverCopies();

signals:
    // Return or a double-click on a completed row: play that file.
    void PlayFile(const QString& file);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateControls();
    QLayout* CreateButtons();
    void InstallKeys();
    void Tick();
    void UpdateButtons();
    void UpdateDetails();
    // Shows `text` under the list in place of the current row until the next action; empty: the
    // current row again.
    void ShowOutcome(const QString& text);
    void ShowMenu(const QPoint& at);
    std::vector<JobId> SelectedJobs() const;
    void TellDesktop(const std::vector<JobId>& ended);
    void PlayRow(const QModelIndex& index);
    void FinishNaming(const std::vector<NamedRow>& named, const QStringList& names);

    AppContext& context_;
    DownloadsModel* model_ = nullptr;
    TitleBar* titleBar_ = nullptr;
    DownloadsView* view_ = nullptr;
    QLabel* details_ = nullptr;  // the current row in full, or what 按曲名命名 did
    QString outcome_;            // what 按曲名命名 did, until the next action
    QLabel* summary_ = nullptr;  // how many run, wait, failed and finished
    QPushButton* openFolderButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* retryButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QPushButton* nameButton_ = nullptr;
    TrackNamer* namer_ = nullptr;
    QTimer* tick_ = nullptr;
    std::function<void(const QStringList&)> showFiles_;  // empty: the folders are opened here
    DesktopServices* desktop_ = nullptr;
    std::vector<JobId> untold_;  // ended before the desktop was there
    RowAnnouncer* announcer_ = nullptr;
    std::unique_ptr<BatchProgress> batch_;
    bool placed_ = false;  // beside the main window, once, before the first show
};

}  // namespace djfetch
