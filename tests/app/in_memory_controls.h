#pragma once
// The window's controls held in memory, for handler tests. Records what the handlers did.

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/controls.h"

namespace djfetch {

class InMemoryControls : public Controls, public ProgressBar, public Timer {
public:
    InMemoryControls();

    // State, readable and settable by tests.
    int categorySelection = -1;
    std::vector<std::vector<Text>> rows;  // each row has two cells
    std::vector<bool> marked;             // beside rows: marked as downloaded
    int currentRow = -1;
    std::vector<int> selectedRows;     // empty: the current row alone, when there is one
    std::vector<int> shownDownloads;   // every ShowDownloads call's record, in order
    std::vector<int> openedDownloads;  // the records of the calls that opened the window
    std::map<EditBox, Text> editTexts;
    std::map<Label, Text> captions;
    Text title;
    int progressPosition = 0;
    int timerInterval = 0;
    Text playerUrl;
    std::vector<Text> messages;    // every error box shown, in order
    std::vector<int> progressLog;  // every position set, in order
    int pendingEventCalls = 0;
    // Runs inside ProcessPendingEvents, to act as the user between two rows, say.
    std::function<void()> onPendingEvents;
    // Page waits: each WaitForPage takes the front action (if any) and runs it while its page
    // is on its way, as the events the window handles during the wait; then it blocks until the
    // page is in. onPendingEvents stays with the fill loop.
    std::deque<std::function<void(PageFetch&)>> onWait;
    std::vector<Text> waitedUrls;  // every page waited for, in the order the waits began
    bool closing = false;          // the window is closing: waits return false

    int CategorySelection() const override { return categorySelection; }
    void RemoveAllRows() override;
    int AppendRow() override;
    void SetCellText(int row, int column, const Text& text) override;
    Text CellText(int row, int column) const override;
    int RowCount() const override { return static_cast<int>(rows.size()); }
    void MarkRowDownloaded(int row, bool downloaded) override;
    int CurrentRow() const override { return currentRow; }
    std::vector<int> SelectedRows() const override;
    void ShowDownloads(int record, bool open) override {
        shownDownloads.push_back(record);
        if (open) {
            openedDownloads.push_back(record);
        }
    }
    Text EditText(EditBox box) const override;
    void SetEditText(EditBox box, const Text& text) override { editTexts[box] = text; }
    void SetLabelCaption(Label label, const Text& text) override { captions[label] = text; }
    void SetTitle(const Text& text) override { title = text; }
    ProgressBar& Progress() override { return *this; }
    Timer& ProgressTimer() override { return *this; }
    void SetPlayerUrl(const Text& url) override { playerUrl = url; }
    void ShowErrorMessage(const Text& message) override { messages.push_back(message); }
    void ProcessPendingEvents() override;
    bool WaitForPage(PageFetch& fetch) override;

    int Position() const override { return progressPosition; }
    void SetPosition(int position) override;
    void SetInterval(int milliseconds) override { timerInterval = milliseconds; }
};

}  // namespace djfetch
