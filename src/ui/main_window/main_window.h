#pragma once
// The main window: a fixed 612 x 293 frameless window with its own title bar and the seventeen
// controls, which the core's handlers reach through the Controls operations. Texts cross
// between GBK and UTF-8 here and nowhere else in the window. It shows its first frame before
// the slow parts of its start (the media player, the icon) are made.

#include <QWidget>
#include <memory>
#include <vector>

#include "app/controls.h"
#include "app/event_handlers.h"
#include "app/site_config.h"
#include "ui/main_window/window_events.h"
#include "ui/skin/utf8_source_check.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace djfetch {

class DesktopServices;
class DownloadsWindow;
class HeldKeys;
class KeyboardState;
class FolderWatch;
class PlayerWidget;
class StatusLine;
class TitleBar;
class TrackListModel;
class TrackListView;

class MainWindow : public QWidget, public Controls, public ProgressBar, public Timer {
    Q_OBJECT

public:
    static constexpr int kWidth = 612;
    static constexpr int kHeight = 293;

    // `state` and `desktop` (when given) must outlive the window; the window keeps its own copy
    // of `config`.
    MainWindow(AppState& state, SiteConfig config, WindowEvents events = {},
               DesktopServices* desktop = nullptr, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Places the window at (50, 50), runs the window-created handler and shows the window.
    void Open();

    // From now on the downloads are told to `desktop`, which must outlive the window.
    void SetDesktop(DesktopServices& desktop);
    // Where the keys that start work ask whether a released key is still held (the X server's
    // key map to start with); `keyboard` must outlive the window.
    void SetKeyboardState(const KeyboardState& keyboard);

    AppContext& Context() { return context_; }
    DownloadsWindow& Downloads() { return *downloads_; }
    TrackListModel& TrackList() { return *trackModel_; }

    // Controls
    int CategorySelection() const override;
    void RemoveAllRows() override;
    int AppendRow() override;
    void SetCellText(int row, int column, const Text& text) override;
    Text CellText(int row, int column) const override;
    int RowCount() const override;
    void MarkRowDownloaded(int row, bool downloaded) override;
    int CurrentRow() const override;
    std::vector<int> SelectedRows() const override;
    void ShowDownloads(int record, bool open) override;
    Text EditText(EditBox box) const override;
    void SetEditText(EditBox box, const Text& text) override;
    void SetLabelCaption(Label label, const Text& text) override;
    void SetTitle(const Text& text) override;
    djfetch::ProgressBar& Progress() override { return *this; }
    djfetch::Timer& ProgressTimer() override { return *this; }
    void SetPlayerUrl(const Text& url) override;
    void ShowErrorMessage(const Text& message) override;
    void ProcessPendingEvents() override;
    bool WaitForPage(PageFetch& fetch) override;

    // ProgressBar
    int Position() const override;
    void SetPosition(int position) override;

    // Timer
    void SetInterval(int milliseconds) override;

    // Each action taken during a page wait nests one wait inside it. Past this depth a wait
    // still paints, answers the desktop and takes its close, but holds clicks and keys back
    // until a page is in, so they cannot stack waits without end.
    static constexpr int kMaxWaitDepth = 16;

signals:
    // The first frame is on the screen and the parts made after it are there.
    void Started();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void CreateControls();
    // What waits until the first frame is on the screen: the window icon and the media player.
    void FinishStart();
    void WireEvents();
    QLineEdit* Edit(EditBox box) const;
    // Asks before a close cancels downloads that wait or run; true when the window may close.
    bool ConfirmClose();

    bool startScheduled_ = false;  // FinishStart waits for the first frame
    bool closing_ = false;
    bool confirming_ = false;        // the close prompt is open
    std::vector<PageFetch*> waits_;  // the pages waited for now, innermost last

    SiteConfig config_;
    WindowEvents events_;
    AppContext context_;

    TitleBar* titleBar_ = nullptr;
    QLabel* promptLabel_ = nullptr;       // 透明标签1
    QComboBox* categoryCombo_ = nullptr;  // 组合框1
    TrackListModel* trackModel_ = nullptr;
    TrackListView* trackList_ = nullptr;     // 超级列表框1
    QLabel* songIdLabel_ = nullptr;          // 标签EX4
    QLabel* captionLabel_ = nullptr;         // 标签EX5
    QProgressBar* progressBar_ = nullptr;    // 进度条1
    QLineEdit* mediaUrlEdit_ = nullptr;      // 编辑框EX3
    QLineEdit* threadCountEdit_ = nullptr;   // 编辑框EX2
    StatusLine* statusLabel_ = nullptr;      // 标签EX3
    QLabel* threadCountLabel_ = nullptr;     // 标签EX2
    QLabel* mediaUrlLabel_ = nullptr;        // 标签EX1
    QLineEdit* songIdEdit_ = nullptr;        // 编辑框EX1
    QPushButton* downloadButton_ = nullptr;  // 按钮EX2
    QPushButton* playButton_ = nullptr;      // 按钮EX1
    QTimer* progressTimer_ = nullptr;        // 时钟1
    PlayerWidget* player_ = nullptr;         // 播放器1
    DownloadsWindow* downloads_ = nullptr;   // 下载列表, a window of its own
    std::unique_ptr<KeyboardState> serverKeyboard_;
    HeldKeys* buttonKeys_ = nullptr;  // the holds of the keys that press 播放 and 下载
    FolderWatch* folderWatch_ = nullptr;     // the download folder, for the list's marks
};

}  // namespace djfetch
