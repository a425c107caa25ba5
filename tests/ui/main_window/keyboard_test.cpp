// The window without a mouse, on the demo site: every key runs the handler its mouse twin runs,
// on the same row or ID and with the same result; the moving keys run nothing; the Tab order;
// the close keys; the names a screen reader reads (what else it meets: screen_reader_test.cpp).

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "accessibility_recorder.h"
#include "app/app_state.h"
#include "demo_site.h"
#include "demo_window.h"
#include "find_control.h"
#include "text/charset.h"
#include "ui/main_window/keyboard_state.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/player_widget.h"
#include "ui_test_main.h"

namespace djfetch {

namespace {

// Used by FillCategory and by the combo tests. The moving-keys test needs this category to have
// more than 12 tracks.
constexpr int kCategory = 3;

// Which handler ran, on which row or ID.
struct Call {
    // The defaulted comparison means a key matches its mouse twin only if the same handler saw the
    // same row, the same column-1 text and the same song ID text.
    QString handler;
    int row = -1;
    Text address;  // column 1 of the current row
    Text songId;

    bool operator==(const Call&) const = default;
};

// What a handler left behind.
struct Outcome {
    // Mixes state fields with what the controls show. A key that updates the state but not the
    // player or the media URL box, or the reverse, fails the comparison.
    Text mediaUrl;
    QUrl playerSource;
    Text downloadFileName;
    Text downloadUrl;
    QString mediaUrlBox;

    bool operator==(const Outcome&) const = default;
};

// Counts the close events a window gets.
class CloseCounter : public QObject {
public:
    // Counts only close events that reach this filter, so the filter must be installed before the
    // close is triggered.
    int closes = 0;

protected:
    // Returns false so the close event still reaches the window and actually closes it; the test
    // then checks that the window is hidden.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            ++closes;
        }
        return false;
    }
};

// The X server's key map as the test has it: which key code is held down now.
class FakeKeyboardState : public KeyboardState {
public:
    // Code 0 is never reported as down, so a downCode of 0 means no key is held.
    bool IsDown(quint32 nativeScanCode) const override {
        return nativeScanCode != 0 && nativeScanCode == downCode;
    }

    quint32 downCode = 0;
};

}  // namespace

class KeyboardTest : public QObject {
    Q_OBJECT

private:
    // Rebuilt in init for every test function and dropped in cleanup, so no test sees another's
    // window or site state.
    std::unique_ptr<DemoWindow> demo_;
    // Appended by the recording wrappers, and cleared by init, ForgetOutcome and FillCategory so
    // each check counts only the calls it caused.
    std::vector<Call> calls_;
    // Handed to each new window in init; ExpectAHeldKeyActsOnce changes it between events to say
    // whether X holds the key.
    FakeKeyboardState keyboard_;

    template <typename Widget>
    Widget* Find(const char* name) {
        return demo_->Find<Widget>(name);
    }
    MainWindow& Window() { return demo_->Window(); }
    AppState& State() { return demo_->State(); }

    // The program's handlers, each recorded before it runs.
    WindowEvents RecordingHandlers() {
        // Wraps a real handler so it first records its name, the current row, that row's column-1
        // text and the song ID box, then runs the handler. The record therefore shows what the
        // handler saw before it changed anything.
        auto recorded = [this](const char* name, WindowEvents::Handler handler) {
            return [this, name, handler](AppContext& context) {
                const int row = context.controls.CurrentRow();
                calls_.push_back({name, row, context.controls.CellText(row, 1),
                                  context.controls.EditText(EditBox::SongId)});
                handler(context);
            };
        };
        // Only these five handlers are recorded; any other event left in WindowEvents keeps its
        // default.
        WindowEvents events;
        events.categorySelected = recorded("category", OnCategorySelected);
        events.trackLeftClicked = recorded("left", OnTrackLeftClicked);
        events.trackRightClicked = recorded("right", OnTrackRightClicked);
        events.playClicked = recorded("play", OnPlayClicked);
        events.downloadClicked = recorded("download", OnDownloadClicked);
        return events;
    }

    Outcome CurrentOutcome() {
        return {State().mediaUrl, Find<PlayerWidget>("player")->Source(), State().downloadFileName,
                State().downloadUrl, Find<QLineEdit>("mediaUrlEdit")->text()};
    }

    // Forgets what the last handler left, so the next one has to produce it again.
    void ForgetOutcome() {
        // Clears the player source and the media URL box through the window, and the state fields
        // directly. A key that runs nothing then leaves them empty, and the outcome comparison
        // fails.
        Window().SetPlayerUrl("");
        Window().SetEditText(EditBox::MediaUrl, "");
        State().mediaUrl.clear();
        State().downloadFileName.clear();
        State().downloadUrl.clear();
        calls_.clear();
    }

    void FillCategory() {
        // Calls OnCategorySelected directly rather than through the recording wrapper, then waits
        // until the list holds as many rows as the site has tracks for the category.
        Find<QComboBox>("categoryCombo")->setCurrentIndex(kCategory);
        OnCategorySelected(Window().Context());
        auto* list = Find<QTableView>("trackList");
        QTRY_COMPARE(list->model()->rowCount(),
                     static_cast<int>(demo::CategoryTracks(kCategory).size()));
        calls_.clear();
    }

    void ClickRow(int row, Qt::MouseButton button) {
        auto* list = Find<QTableView>("trackList");
        const QRect cell = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), button, {}, cell.center());
    }

    // Puts the list's current row on `row` without selecting it, as Tab into the list does.
    void MakeCurrent(int row) {
        auto* list = Find<QTableView>("trackList");
        list->setFocus();
        // The Clear flag leaves no row selected. The key tests therefore prove that a key acts on
        // the current row alone, as Tab into the list leaves it.
        list->selectionModel()->setCurrentIndex(list->model()->index(row, 0),
                                                QItemSelectionModel::Clear);
    }

    // Holds `key` on `target` through two repeats, as X delivers them: each repeat a release
    // and a press with the same timestamp, flagged as auto-repeat when Qt found both queued and
    // unflagged when the window kept up; as presses alone (X's detectable auto-repeat); as a
    // screen reader passes them on (copies without flag and time, the releases unflagged, while
    // X still holds the key down);
    // and real second presses, at a later time or through a screen reader, which act again.
    void ExpectAHeldKeyActsOnce(QWidget* target, int key, Qt::KeyboardModifiers modifiers) {
        struct Step {
            QEvent::Type type;
            ulong time;  // ms after the sequence's start
            bool flagged;
            bool down;  // whether X holds the key down as the event is handled
        };
        constexpr auto kPress = QEvent::KeyPress;
        constexpr auto kRelease = QEvent::KeyRelease;
        struct Sequence {
            const char* name;
            std::vector<Step> steps;
            size_t actions;
            bool copies = false;  // passed on by a screen reader: every timestamp 0
        };
        // One hold passed on by a screen reader: three press and release pairs, all with timestamp
        // 0 and none flagged. X reports the key down until the last release. Only the down state
        // can tell these repeats from real presses, and they count as one action.
        const std::vector<Step> heldThroughReader = {
            {kPress, 0, false, true},   {kRelease, 0, false, true}, {kPress, 0, false, true},
            {kRelease, 0, false, true}, {kPress, 0, false, true},   {kRelease, 0, false, false}};
        std::vector<Step> threeHoldsThroughReader;
        std::vector<Step> threePressesThroughReader;
        // Builds three holds (three actions, each hold acting once) and three plain presses. In
        // the plain presses every release comes with the key up, so each press is a real one and
        // the sequence counts three actions.
        for (int hold = 0; hold < 3; ++hold) {
            threeHoldsThroughReader.insert(threeHoldsThroughReader.end(), heldThroughReader.begin(),
                                           heldThroughReader.end());
            threePressesThroughReader.push_back({kPress, 0, false, true});
            threePressesThroughReader.push_back({kRelease, 0, false, false});
        }
        // actions is how many recorded calls each sequence must leave. In "unflagged pairs" the
        // release and the next press share timestamp 500 while X holds the key, so they are a
        // repeat and one action results. In "a real second press" the key is up at 90 and pressed
        // again at 200, so two actions result.
        const Sequence sequences[] = {
            {"flagged pairs",
             {{kPress, 0, false, true},
              {kRelease, 500, true, true},
              {kPress, 500, true, true},
              {kRelease, 533, true, true},
              {kPress, 533, true, true},
              {kRelease, 560, false, false}},
             1},
            {"unflagged pairs",
             {{kPress, 0, false, true},
              {kRelease, 500, false, true},
              {kPress, 500, false, true},
              {kRelease, 533, false, true},
              {kPress, 533, false, true},
              {kRelease, 560, false, false}},
             1},
            {"an unflagged pair, then flagged",
             {{kPress, 0, false, true},
              {kRelease, 500, false, true},
              {kPress, 500, false, true},
              {kRelease, 533, true, true},
              {kPress, 533, true, true},
              {kRelease, 560, false, false}},
             1},
            {"presses alone",
             {{kPress, 0, false, true},
              {kPress, 500, false, true},
              {kPress, 533, false, true},
              {kRelease, 560, false, false}},
             1},
            {"a real second press",
             {{kPress, 0, false, true},
              {kRelease, 90, false, false},
              {kPress, 200, false, true},
              {kRelease, 290, false, false}},
             2},
            // X's detectable auto-repeat: no releases while the key is held.
            {"presses alone through a screen reader",
             {{kPress, 0, false, true},
              {kPress, 0, false, true},
              {kPress, 0, false, true},
              {kRelease, 0, false, false}},
             1,
             true},
            {"held through a screen reader", heldThroughReader, 1, true},
            {"three holds through a screen reader", threeHoldsThroughReader, 3, true},
            {"three presses through a screen reader", threePressesThroughReader, 3, true},
        };
        constexpr quint32 kKeyCode = 36;  // an X key code; the fake only compares it
        // Moving the start by 10000 per sequence keeps timestamps from different sequences far
        // apart, so one sequence's last event cannot pair with the next one's first.
        ulong start = 100000;
        for (const Sequence& sequence : sequences) {
            ForgetOutcome();
            for (const Step& step : sequence.steps) {
                // Set before each event, so the window's query of the key map sees what X would
                // report at that moment.
                keyboard_.downCode = step.down ? kKeyCode : 0;
                // The native scan code is kKeyCode, the native virtual key and native modifiers
                // are 0, and step.flagged is the auto-repeat flag. sendEvent delivers the event
                // synchronously, so any handler has run before the next step.
                QKeyEvent event(step.type, key, modifiers, kKeyCode, 0, 0, QString(), step.flagged);
                // Copies from a screen reader carry timestamp 0, so timing cannot separate repeats
                // from presses in those sequences.
                event.setTimestamp(sequence.copies ? 0 : start + step.time);
                QApplication::sendEvent(target, &event);
            }
            // Released after each sequence so the next sequence, and later tests, do not start
            // with the key held.
            keyboard_.downCode = 0;
            // ForgetOutcome cleared calls_ at the start, so its size is the number of actions this
            // sequence produced.
            QVERIFY2(calls_.size() == sequence.actions, sequence.name);
            start += 10000;
        }
    }

private slots:
    // Started once for the whole class, before any window exists.
    void initTestCase() { QVERIFY(AccessibilityRecorder::Start()); }

    void init() {
        calls_.clear();
        demo_ = std::make_unique<DemoWindow>(RecordingHandlers());
        QVERIFY(demo_->Ok());
        // Set right after the window is built, before any key reaches it.
        Window().SetKeyboardState(keyboard_);
        QVERIFY(QTest::qWaitForWindowExposed(&Window()));
        Window().activateWindow();
        // Key clicks go to the focus widget, so the window must be active before any test sends
        // keys.
        QVERIFY(QTest::qWaitForWindowActive(&Window()));
        // Drops the updates produced while the window was set up.
        AccessibilityRecorder::Updates().clear();
    }

    void cleanup() { demo_.reset(); }

    // Each key is paired with the mouse button whose click it must reproduce: left for preview,
    // right for download.
    void listKeyDoesWhatItsClickDoes_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<Qt::MouseButton>("twin");
        QTest::newRow("Return previews")
            << int(Qt::Key_Return) << Qt::KeyboardModifiers() << Qt::LeftButton;
        QTest::newRow("keypad Enter previews")
            << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << Qt::LeftButton;
        QTest::newRow("Shift+Return downloads")
            << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier) << Qt::RightButton;
        QTest::newRow("Menu key downloads")
            << int(Qt::Key_Menu) << Qt::KeyboardModifiers() << Qt::RightButton;
        QTest::newRow("Shift+F10 downloads")
            << int(Qt::Key_F10) << Qt::KeyboardModifiers(Qt::ShiftModifier) << Qt::RightButton;
    }

    void listKeyDoesWhatItsClickDoes() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(Qt::MouseButton, twin);
        FillCategory();
        constexpr int kRow = 2;

        // The mouse click comes first and is the reference. It must run one handler on kRow and
        // leave a non-empty media URL.
        ClickRow(kRow, twin);
        const std::vector<Call> clickCalls = calls_;
        const Outcome clickOutcome = CurrentOutcome();
        QCOMPARE(clickCalls.size(), size_t{1});
        QCOMPARE(clickCalls[0].row, kRow);
        QVERIFY(!clickOutcome.mediaUrl.empty());

        // The key acts on the current row, selected or not, and selects it first as a click does.
        ForgetOutcome();
        // Makes the row current without selecting it, so the key has to do the selecting itself.
        MakeCurrent(kRow);
        QTest::keyClick(Find<QTableView>("trackList"), Qt::Key(key), modifiers);
        // An equal list means the same handler ran once on the same row, with the same cell text
        // and song ID as the click.
        QCOMPARE(calls_, clickCalls);
        QCOMPARE(CurrentOutcome(), clickOutcome);

        // After one press matches the click, the held-key sequences check that auto-repeat does
        // not run the handler again.
        ExpectAHeldKeyActsOnce(Find<QTableView>("trackList"), key, modifiers);
    }

    void keysBesideTheListPressTheirButton_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("button");
        const auto none = Qt::KeyboardModifiers();
        QTest::newRow("Return in the ID box plays")
            << "songIdEdit" << int(Qt::Key_Return) << none << "playButton";
        QTest::newRow("keypad Enter in the ID box plays")
            << "songIdEdit" << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier)
            << "playButton";
        QTest::newRow("Ctrl+Return in the ID box downloads")
            << "songIdEdit" << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier)
            << "downloadButton";
        QTest::newRow("Return on 播放")
            << "playButton" << int(Qt::Key_Return) << none << "playButton";
        QTest::newRow("Space on 播放")
            << "playButton" << int(Qt::Key_Space) << none << "playButton";
        QTest::newRow("Return on 下载")
            << "downloadButton" << int(Qt::Key_Return) << none << "downloadButton";
        QTest::newRow("Space on 下载")
            << "downloadButton" << int(Qt::Key_Space) << none << "downloadButton";
    }

    void keysBesideTheListPressTheirButton() {
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, button);

        // No ID is typed first: the check below expects the box to already hold 116717 when the
        // button is clicked.
        QTest::mouseClick(Find<QPushButton>(button.toLatin1().constData()), Qt::LeftButton);
        const std::vector<Call> clickCalls = calls_;
        const Outcome clickOutcome = CurrentOutcome();
        QCOMPARE(clickCalls.size(), size_t{1});
        QCOMPARE(clickCalls[0].songId, Text("116717"));
        // Play and download leave different fields behind, so either one being filled is accepted.
        QVERIFY(!clickOutcome.mediaUrl.empty() || !clickOutcome.downloadUrl.empty());

        ForgetOutcome();
        auto* target = Find<QWidget>(control.toLatin1().constData());
        // TabFocusReason gives the control focus as if Tab had reached it, which is how a keyboard
        // user arrives there.
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(target, Qt::Key(key), modifiers);
        QCOMPARE(calls_, clickCalls);
        QCOMPARE(CurrentOutcome(), clickOutcome);
        // The key must leave the typed ID in the box, as the click does.
        QCOMPARE(Find<QLineEdit>("songIdEdit")->text(), QString("116717"));  // typed IDs stay

        ExpectAHeldKeyActsOnce(target, key, modifiers);
    }

    void movingKeysMoveTheCurrentRowAndStartNothing_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expectedRow");  // -1: the last row; -2: the next row named so
        // Starting from row 5: Up gives 4 and Down gives 6. Home and Page Up both reach row 0,
        // because a page is taller than five rows.
        QTest::newRow("Up") << int(Qt::Key_Up) << QString() << 4;
        QTest::newRow("Down") << int(Qt::Key_Down) << QString() << 6;
        QTest::newRow("Home") << int(Qt::Key_Home) << QString() << 0;
        QTest::newRow("End") << int(Qt::Key_End) << QString() << -1;
        QTest::newRow("Page Up") << int(Qt::Key_PageUp) << QString() << 0;
        // Key_unknown with text makes the view search by typed name rather than move by a key.
        QTest::newRow("typing a name") << int(Qt::Key_unknown) << QString("DJ伟伟") << -2;
    }

    void movingKeysMoveTheCurrentRowAndStartNothing() {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(int, expectedRow);
        FillCategory();
        auto* list = Find<QTableView>("trackList");
        const int rows = list->model()->rowCount();
        QVERIFY(rows > 12);
        constexpr int kStart = 5;
        if (expectedRow == -1) {
            expectedRow = rows - 1;
        }
        // The search goes on from the row after the current one and wraps round.
        const std::vector<demo::DemoTrack> tracks = demo::CategoryTracks(kCategory);
        // Scans from row 6 onward, wrapping past the end back to 5, and stops at the first name
        // that starts with the text, since the loop test requires expectedRow to still be -2. If
        // no name matches, -2 remains and the check below fails.
        for (int step = 1; expectedRow == -2 && step <= rows; ++step) {
            const int row = (kStart + step) % rows;
            if (QString::fromStdString(tracks[static_cast<size_t>(row)].name).startsWith(text)) {
                expectedRow = row;
            }
        }
        // Excluding kStart makes sure the key really moved the current row.
        QVERIFY(expectedRow >= 0 && expectedRow != kStart);
        list->setFocus();
        list->selectRow(kStart);

        // sendKeyEvent carries the text that the keyboard search needs, which keyClick with
        // Key_unknown would not supply.
        QTest::sendKeyEvent(QTest::Click, list, Qt::Key(key), text, Qt::NoModifier);
        QCOMPARE(list->currentIndex().row(), expectedRow);
        // The window's own idea of the current row must follow the view.
        QCOMPARE(Window().CurrentRow(), list->currentIndex().row());
        QVERIFY(calls_.empty());
        QVERIFY(State().mediaUrl.empty());
        // Tab leaves the list instead of walking its cells.
        QTest::keyClick(list, Qt::Key_Tab);
        QVERIFY(!list->hasFocus());
        QVERIFY(calls_.empty());
    }

    void pageDownMovesAPageAndStartsNothing() {
        FillCategory();
        auto* list = Find<QTableView>("trackList");
        list->setFocus();
        list->selectRow(0);
        QTest::keyClick(list, Qt::Key_PageDown);
        // The exact distance depends on the view's height, so the check asks only for more than a
        // few rows.
        QVERIFY(list->currentIndex().row() > 5);
        QVERIFY(calls_.empty());
    }

    void categoryKeysChooseAsTheMouseDoes_data() {
        QTest::addColumn<int>("openKey");
        QTest::addColumn<Qt::KeyboardModifiers>("openModifiers");
        QTest::newRow("Space") << int(Qt::Key_Space) << Qt::KeyboardModifiers();
        QTest::newRow("Alt+Down") << int(Qt::Key_Down) << Qt::KeyboardModifiers(Qt::AltModifier);
    }

    void categoryKeysChooseAsTheMouseDoes() {
        QFETCH(int, openKey);
        QFETCH(Qt::KeyboardModifiers, openModifiers);
        auto* combo = Find<QComboBox>("categoryCombo");
        auto* list = Find<QTableView>("trackList");
        QAbstractItemView* items = combo->view();

        // The mouse choice comes first and is the reference: exactly one call, to the category
        // handler, and a filled list.
        combo->showPopup();
        QTRY_VERIFY(items->isVisible());
        QTest::mouseClick(items->viewport(), Qt::LeftButton, {},
                          items->visualRect(items->model()->index(kCategory, 0)).center());
        QTRY_VERIFY(!items->isVisible());
        QTRY_VERIFY(list->model()->rowCount() > 0);
        const std::vector<Call> clickCalls = calls_;
        const QString firstName = list->model()->index(0, 0).data().toString();
        QCOMPARE(clickCalls.size(), size_t{1});
        QCOMPARE(clickCalls[0].handler, QString("category"));

        calls_.clear();
        // Emptying the list means the later row-count check can only pass if the keyboard choice
        // fetched the rows again, even though the combo already shows kCategory.
        Window().RemoveAllRows();
        combo->setFocus(Qt::TabFocusReason);
        QTest::keyClick(combo, Qt::Key(openKey), openModifiers);
        QTRY_VERIFY(items->isVisible());
        // Home, then kCategory presses of Down, lands on index kCategory counted from the top.
        QTest::keyClick(items, Qt::Key_Home);
        for (int i = 0; i < kCategory; ++i) {
            QTest::keyClick(items, Qt::Key_Down);
        }
        QTest::keyClick(items, Qt::Key_Return);
        QTRY_VERIFY(!items->isVisible());
        QCOMPARE(calls_, clickCalls);
        QCOMPARE(combo->currentIndex(), kCategory);
        QTRY_VERIFY(list->model()->rowCount() > 0);
        // The same first name shows that the same category was loaded.
        QCOMPARE(list->model()->index(0, 0).data().toString(), firstName);
    }

    void closeKeysCloseAsTheCloseButtonDoes_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");  // 0: the close button's click, the mouse twin
        QTest::newRow("close button") << "songIdEdit" << 0;
        QTest::newRow("Ctrl+Q in the ID box") << "songIdEdit" << int(Qt::Key_Q);
        QTest::newRow("Ctrl+W in the ID box") << "songIdEdit" << int(Qt::Key_W);
        QTest::newRow("Ctrl+Q in the list") << "trackList" << int(Qt::Key_Q);
        QTest::newRow("Ctrl+W on 下载") << "downloadButton" << int(Qt::Key_W);
    }

    void closeKeysCloseAsTheCloseButtonDoes() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        CloseCounter counter;
        // The filter must be in place before the click or key, or the close event would go
        // uncounted.
        Window().installEventFilter(&counter);
        auto* focused = Find<QWidget>(focus.toLatin1().constData());
        focused->setFocus();
        // A key of 0 selects the reference row, where the close button is clicked with the mouse.
        if (key == 0) {
            QTest::mouseClick(Find<QAbstractButton>("closeButton"), Qt::LeftButton);
        } else {
            QTest::keyClick(focused, Qt::Key(key), Qt::ControlModifier);
        }
        // Exactly one close event: the key must close the window once and not also trigger a
        // second close.
        QCOMPARE(counter.closes, 1);
        QVERIFY(!Window().isVisible());
        // Removed before the counter on the stack goes out of scope.
        Window().removeEventFilter(&counter);
    }

    void tabVisitsTheControlsInOrder() {
        // The list ends where it began, so the last Tab must wrap from the last control back to
        // the first.
        const QStringList order = {
            "songIdEdit",           "playButton",         "downloadButton",
            "categoryCombo",        "trackList",          "playerPlayPauseButton",
            "playerPositionSlider", "playerVolumeSlider", "mediaUrlEdit",
            "threadCountEdit",      "songIdEdit",
        };
        Find<QWidget>("songIdEdit")->setFocus();
        // The first entry is recorded before any Tab, so the loop sends one Tab fewer than the
        // list has names.
        QStringList visited = {QApplication::focusWidget()->objectName()};
        for (int i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(visited, order);
        // From songIdEdit, Shift+Tab must wrap backwards to the last control in the order.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("threadCountEdit"));
        // Moving focus must not run any handler.
        QVERIFY(calls_.empty());
    }

    void everyControlHasItsChineseName_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        const std::vector<std::pair<const char*, const char*>> names = {
            {"songIdEdit", "歌曲ID"},
            {"playButton", "播放"},
            {"downloadButton", "下载"},
            {"categoryCombo", "舞曲类型"},
            {"trackList", "舞曲列表"},
            {"mediaUrlEdit", "下载地址"},
            {"threadCountEdit", "线程数"},
            {"progressBar", "进度"},
            {"statusLabel", "状态"},
            {"minimizeButton", "最小化"},
            {"closeButton", "关闭"},
            {"playerPlayPauseButton", "播放/暂停"},
            {"playerPositionSlider", "播放位置"},
            {"playerVolumeSlider", "音量"},
        };
        // Each row is named after the control's object name, so a failure names the control.
        for (const auto& [control, name] : names) {
            QTest::newRow(control) << QString(control) << QString(name);
        }
    }

    void everyControlHasItsChineseName() {
        QFETCH(QString, control);
        QFETCH(QString, name);
        // Reads the name a screen reader would announce, through the widget's accessibility
        // interface rather than its object name.
        QAccessibleInterface* iface =
            QAccessible::queryAccessibleInterface(Find<QWidget>(control.toLatin1().constData()));
        QVERIFY(iface != nullptr);
        QCOMPARE(iface->text(QAccessible::Name), name);
    }
};

}  // namespace djfetch

DJFETCH_UI_TEST_MAIN(djfetch::KeyboardTest)
#include "keyboard_test.moc"
