/*
 * Implements the in-memory controls that the handler tests drive. The table is kept as rows of two
 * cells, with a `marked` vector alongside that these methods keep the same length. Cell access is
 * bounds-checked: writes out of range do nothing and reads out of range return empty text.
 * Progress positions are logged in order. `onPendingEvents` and the `onWait` queue let a test act
 * as the user in the middle of a handler's run.
 */
#include "app/in_memory_controls.h"

namespace djfetch {

InMemoryControls::InMemoryControls() {
    // The window's start-up contents.
    editTexts[EditBox::SongId] = "116717";
    editTexts[EditBox::ThreadCount] = "20";
    editTexts[EditBox::MediaUrl] = "";
    captions[Label::Status] = "歌曲ID就是DJ播放页面网址后面的数字";
    captions[Label::Caption] = "";
}

// Both vectors are cleared together so `marked` stays as long as `rows`, and the current row is
// reset to -1, meaning none.
void InMemoryControls::RemoveAllRows() {
    rows.clear();
    marked.clear();
    currentRow = -1;
}

int InMemoryControls::AppendRow() {
    rows.push_back({Text(), Text()});
    marked.push_back(false);
    // The new row's index is its position, so the first append after an emptying returns 0.
    return static_cast<int>(rows.size()) - 1;
}

void InMemoryControls::SetCellText(int row, int column, const Text& text) {
    // A row out of range or a column other than 0 or 1 is dropped without effect.
    if (row >= 0 && row < static_cast<int>(rows.size()) && column >= 0 && column < 2) {
        rows[static_cast<size_t>(row)][static_cast<size_t>(column)] = text;
    }
}

Text InMemoryControls::CellText(int row, int column) const {
    if (row >= 0 && row < static_cast<int>(rows.size()) && column >= 0 && column < 2) {
        return rows[static_cast<size_t>(row)][static_cast<size_t>(column)];
    }
    return Text();
}

void InMemoryControls::MarkRowDownloaded(int row, bool downloaded) {
    if (row >= 0 && row < static_cast<int>(marked.size())) {
        marked[static_cast<size_t>(row)] = downloaded;
    }
}

Text InMemoryControls::EditText(EditBox box) const {
    auto it = editTexts.find(box);
    return it == editTexts.end() ? Text() : it->second;
}

void InMemoryControls::ProcessPendingEvents() {
    ++pendingEventCalls;
    if (onPendingEvents) {
        // Clear while it runs so a handler started here cannot re-enter itself endlessly.
        auto action = std::exchange(onPendingEvents, nullptr);
        action();
    }
}

std::vector<int> InMemoryControls::SelectedRows() const {
    // A selection a test set explicitly wins; otherwise the current row alone, or nothing when
    // `currentRow` is -1.
    if (!selectedRows.empty()) {
        return selectedRows;
    }
    return currentRow >= 0 ? std::vector<int>{currentRow} : std::vector<int>();
}

bool InMemoryControls::WaitForPage(PageFetch& fetch) {
    // The URL is logged before the closing check, so refused waits are counted too.
    waitedUrls.push_back(fetch.Url());
    if (closing) {
        return false;
    }
    if (!onWait.empty()) {
        auto action = std::move(onWait.front());
        onWait.pop_front();
        action(fetch);
    }
    fetch.Wait();
    // `closing` is read again after the page is in, so an `onWait` action that closes the window
    // makes the wait fail even for a page that arrived.
    return !closing;
}

void InMemoryControls::SetPosition(int position) {
    progressPosition = position;
    progressLog.push_back(position);
}

}  // namespace djfetch
