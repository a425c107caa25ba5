#pragma once
// The control operations of the main window. Handlers touch the window only through these,
// so the Qt window implements them and the tests use an in-memory stand-in.

#include <vector>

#include "http/page_fetch.h"
#include "text/text.h"

namespace djfetch {

enum class EditBox {
    SongId,       // 编辑框EX1
    ThreadCount,  // 编辑框EX2
    MediaUrl,     // 编辑框EX3
};

enum class Label {
    Status,   // 标签EX3: the hint at start, the progress line later
    Caption,  // 标签EX5
};

// 进度条1: range 0 to 100.
class ProgressBar {
public:
    virtual ~ProgressBar() = default;
    virtual int Position() const = 0;
    virtual void SetPosition(int position) = 0;
};

// 时钟1: an interval of 0 stops it.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void SetInterval(int milliseconds) = 0;
};

class Controls {
public:
    virtual ~Controls() = default;

    // 组合框1: index of the selected item, 0 to 9, or -1 when none is selected.
    virtual int CategorySelection() const = 0;

    // 超级列表框1
    virtual void RemoveAllRows() = 0;
    virtual int AppendRow() = 0;  // index of the new empty row
    virtual void SetCellText(int row, int column, const Text& text) = 0;
    virtual Text CellText(int row, int column) const = 0;
    virtual int RowCount() const = 0;
    // Shows the row as one whose track is already in the download folder (已下载), or not.
    virtual void MarkRowDownloaded(int row, bool downloaded) = 0;
    virtual int CurrentRow() const = 0;                 // -1 when no row is selected
    virtual std::vector<int> SelectedRows() const = 0;  // every selected row, in list order

    virtual Text EditText(EditBox box) const = 0;
    virtual void SetEditText(EditBox box, const Text& text) = 0;
    virtual void SetLabelCaption(Label label, const Text& text) = 0;
    virtual void SetTitle(const Text& text) = 0;  // 窗口EX1's title bar

    virtual ProgressBar& Progress() = 0;
    virtual Timer& ProgressTimer() = 0;

    virtual void SetPlayerUrl(const Text& url) = 0;  // 播放器1: starts playing at once

    // Brings the row of `state.downloads[record]` into view in the downloads window (-1: no
    // row), opening the window first when `open` (a no-op when it is open already).
    virtual void ShowDownloads(int record, bool open) = 0;

    // Modal error box: critical icon, one OK button, no caption; returns when closed.
    virtual void ShowErrorMessage(const Text& message) = 0;

    // Lets the window handle what is queued (input, repaints, timer ticks) and returns.
    virtual void ProcessPendingEvents() = 0;

    // Returns once `fetch` is done, handling the window's events meanwhile, so the window
    // paints and answers while a page is on its way; a handler started then runs to completion
    // before this returns. False when the window is closing: the caller then stops at once.
    virtual bool WaitForPage(PageFetch& fetch) = 0;
};

}  // namespace djfetch
