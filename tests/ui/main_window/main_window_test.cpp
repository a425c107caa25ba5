// The window as it opens, its layout, and the control operations the handlers use.

#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "app/app_state.h"
#include "find_control.h"
#include "text/charset.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/media_url.h"
#include "ui/main_window/player_widget.h"
#include "ui/main_window/track_list_model.h"
#include "ui/skin/artwork.h"
#include "ui/skin/image_button.h"
#include "ui_test_main.h"

namespace djfetch {

// Qt Test runs init before and cleanup after every test slot, so each test below gets a freshly
// built and opened MainWindow and never sees rows, texts or timer state left by another test.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // window_ is constructed from *state_, so cleanup resets window_ before state_ is freed.
    std::unique_ptr<AppState> state_;
    std::unique_ptr<MainWindow> window_;

    // Looks up a named child of the window through the shared FindControl helper, and the template
    // argument picks the widget type the caller expects back.
    template <typename Widget>
    Widget* Find(const char* name) {
        return FindControl<Widget>(*window_, name);
    }

private slots:
    // Globals are initialised from the new state before the window exists, and the window is then
    // opened and waited on until exposed, so the geometry, visibility and painting checks see a
    // window that is really shown.
    void init() {
        state_ = std::make_unique<AppState>();
        InitGlobals(*state_);
        window_ = std::make_unique<MainWindow>(
            *state_, SiteConfig{"http://127.0.0.1:1/", "http://127.0.0.1:2/", "/tmp"});
        window_->Open();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    // Tears down in the reverse order of init: the window goes first, ReleaseGlobals then gets the
    // state while it still exists, and only then is the state freed.
    void cleanup() {
        window_.reset();
        ReleaseGlobals(*state_);
        state_.reset();
    }

    // Checks the texts, colors, ranges and empty selections of a freshly opened window, first
    // through the widgets and then through the Controls interface.
    void opensWithTheStartContents() {
        // Title and caption come from the deciphered constants.
        QCOMPARE(Find<QLabel>("titleLabel")->text(), QString("DJ舞曲试听下载 djfetch"));
        QCOMPARE(window_->windowTitle(), QString("DJ舞曲试听下载 djfetch"));
        QCOMPARE(Find<QLabel>("captionLabel")->text(), QString("线程越多下载越快"));

        QCOMPARE(Find<QLineEdit>("songIdEdit")->text(), QString("116717"));
        QCOMPARE(Find<QLineEdit>("threadCountEdit")->text(), QString("20"));
        QCOMPARE(Find<QLineEdit>("mediaUrlEdit")->text(), QString());
        QCOMPARE(Find<QLabel>("promptLabel")->text(), QString("请选择舞曲类型"));
        QCOMPARE(Find<QLabel>("songIdLabel")->text(), QString("歌曲ID:"));
        QCOMPARE(Find<QLabel>("threadCountLabel")->text(), QString("线程数："));
        QCOMPARE(Find<QLabel>("mediaUrlLabel")->text(), QString("下载地址："));
        QCOMPARE(Find<QPushButton>("playButton")->text(), QString("播放"));
        QCOMPARE(Find<QPushButton>("downloadButton")->text(), QString("下载"));

        auto* status = Find<QLabel>("statusLabel");
        QCOMPARE(status->text(), QString("歌曲ID就是DJ播放页面网址后面的数字"));
        QCOMPARE(status->palette().color(QPalette::WindowText), QColor(255, 80, 128));
        // songIdLabel stays black, so the pink RGB (255, 80, 128) text is set on the status label
        // rather than on every label.
        QCOMPARE(Find<QLabel>("songIdLabel")->palette().color(QPalette::WindowText),
                 QColor(Qt::black));

        auto* bar = Find<QProgressBar>("progressBar");
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 100);
        QCOMPARE(bar->value(), 0);
        QVERIFY(!Find<QTimer>("progressTimer")->isActive());

        auto* combo = Find<QComboBox>("categoryCombo");
        // A combo box with items but no current index reports -1 and empty text, so no category
        // counts as chosen until the user picks one.
        QCOMPARE(combo->currentIndex(), -1);
        QCOMPARE(combo->currentText(), QString());
        // The entries are compared index by index, so their order matters as much as their texts.
        const QStringList names = {"慢摇串烧", "现场舞曲", "中文舞曲", "电音嗨曲",  "慢歌音乐",
                                   "酒吧CLUB", "英文CLUB", "慢摇舞曲", "英文disco", "交谊舞曲"};
        QCOMPARE(combo->count(), names.size());
        for (int i = 0; i < names.size(); ++i) {
            QCOMPARE(combo->itemText(i), names[i]);
        }

        QCOMPARE(Find<QTableView>("trackList")->model()->rowCount(), 0);
        QCOMPARE(Find<PlayerWidget>("player")->Source(), QUrl());

        // The same start through the operations the handlers use.
        Controls& controls = *window_;
        // Binding *window_ as Controls reads the same start state through the interface the
        // handlers receive, where edit texts come back as Text rather than QString.
        QCOMPARE(controls.CategorySelection(), -1);
        QCOMPARE(controls.CurrentRow(), -1);
        QCOMPARE(controls.EditText(EditBox::SongId), Text("116717"));
        QCOMPARE(controls.EditText(EditBox::ThreadCount), Text("20"));
        QCOMPARE(controls.EditText(EditBox::MediaUrl), Text());
        QCOMPARE(controls.Progress().Position(), 0);
    }

    void windowIsFixedFramelessAndPlaced() {
        // Equal minimum and maximum sizes pin the window at 612 by 293, which keeps the absolute
        // control rectangles below valid; with no frame, pos() is the top-left of the content.
        QCOMPARE(window_->size(), QSize(612, 293));
        QCOMPARE(window_->minimumSize(), QSize(612, 293));
        QCOMPARE(window_->maximumSize(), QSize(612, 293));
        QVERIFY(window_->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(window_->pos(), QPoint(50, 50));
    }

    // Each row pairs a control's object name with its exact rectangle in window coordinates, and
    // the Chinese row tags serve only as labels in the test output.
    void controlSitsAtItsPlace_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("透明标签1") << "promptLabel" << QRect(295, 37, 96, 24);
        QTest::newRow("组合框1") << "categoryCombo" << QRect(392, 40, 104, 20);
        QTest::newRow("超级列表框1") << "trackList" << QRect(288, 65, 320, 224);
        QTest::newRow("标签EX4") << "songIdLabel" << QRect(9, 39, 48, 24);
        QTest::newRow("标签EX5") << "captionLabel" << QRect(142, 222, 136, 24);
        QTest::newRow("进度条1") << "progressBar" << QRect(9, 277, 272, 8);
        QTest::newRow("编辑框EX3") << "mediaUrlEdit" << QRect(64, 186, 216, 24);
        QTest::newRow("编辑框EX2") << "threadCountEdit" << QRect(69, 221, 24, 20);
        QTest::newRow("标签EX3") << "statusLabel" << QRect(8, 250, 273, 20);
        QTest::newRow("标签EX2") << "threadCountLabel" << QRect(9, 221, 48, 20);
        QTest::newRow("标签EX1") << "mediaUrlLabel" << QRect(7, 188, 56, 20);
        QTest::newRow("编辑框EX1") << "songIdEdit" << QRect(59, 39, 90, 24);
        QTest::newRow("按钮EX2") << "downloadButton" << QRect(221, 41, 64, 24);
        QTest::newRow("按钮EX1") << "playButton" << QRect(157, 40, 56, 24);
        QTest::newRow("播放器1") << "player" << QRect(7, 73, 274, 102);
    }

    void controlSitsAtItsPlace() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        // toLatin1 is enough here because the object names are all ASCII.
        auto* widget = Find<QWidget>(name.toLatin1().constData());
        // Requiring the window as direct parent makes geometry() window-relative, so it can be
        // compared with the table as it stands.
        QCOMPARE(widget->parentWidget(), window_.get());
        QCOMPARE(widget->geometry(), geometry);
        QVERIFY(widget->isVisible());
        QVERIFY(widget->isEnabled());
    }

    void titleBarFitsAboveTheControls() {
        // The title-bar widgets may sit inside another widget, so mapTo converts their origin to
        // window coordinates first; they must end above y 37, the top of promptLabel and the
        // highest y of any control in the table.
        for (const char* name : {"titleLabel", "minimizeButton", "closeButton"}) {
            auto* widget = Find<QWidget>(name);
            const QRect inWindow(widget->mapTo(window_.get(), QPoint(0, 0)), widget->size());
            // QRect::bottom() is top + height - 1, so a 30-pixel button placed at y 6 has bottom
            // 35 and passes.
            QVERIFY2(inWindow.bottom() < 37, name);
            QVERIFY2(window_->rect().contains(inWindow), name);
            QVERIFY2(widget->isVisible(), name);
        }
        QCOMPARE(Find<QWidget>("minimizeButton")->size(), QSize(30, 30));
        QCOMPARE(Find<QWidget>("closeButton")->size(), QSize(30, 30));
        QCOMPARE(Find<QLabel>("titleLabel")->font().family(), QString("宋体"));
    }

    // A family name is only a request; QFontInfo reports what the font database resolved it to,
    // and the test is skipped when the expected CJK font is absent.
    void songFaceResolvesToAnInstalledCjkFont() {
        if (!QFontDatabase::families().contains("AR PL UMing CN")) {
            QSKIP("fonts-arphic-uming is not installed");
        }
        for (const char* name : {"songIdLabel", "captionLabel", "statusLabel", "threadCountLabel",
                                 "mediaUrlLabel", "promptLabel", "songIdEdit", "threadCountEdit",
                                 "playButton", "downloadButton", "titleLabel"}) {
            const QFont font = Find<QWidget>(name)->font();
            // Every listed control must request 宋体 at 12 pixels, and that request must resolve to
            // the installed font.
            QVERIFY2(font.family() == "宋体" && font.pixelSize() == 12, name);
            QVERIFY2(QFontInfo(font).family().startsWith("AR PL UMing"), name);
        }
        // The media-URL box keeps the default font.
        QVERIFY(Find<QWidget>("mediaUrlEdit")->font().family() != "宋体");
    }

    // Each row holds a name and an address; the view (and so a screen reader) sees the name only.
    void trackListShowsTheNameColumnOnly() {
        auto* view = Find<QTableView>("trackList");
        QHeaderView* header = view->horizontalHeader();
        // Each row also holds an address, yet the model exposes a single column, and headerData
        // for column 1 returns an invalid QVariant.
        QCOMPARE(view->model()->columnCount(), 1);
        QCOMPARE(view->model()->headerData(0, Qt::Horizontal).toString(),
                 QString("舞曲名称-左键单击试听--右键单击下载"));
        QVERIFY(!view->model()->headerData(1, Qt::Horizontal).isValid());
        QVERIFY(header->isVisible());
        QCOMPARE(header->count(), 1);
        // The single section is 300 pixels wide inside the 320-pixel view.
        QCOMPARE(header->sectionSize(0), 300);
        QCOMPARE(view->selectionBehavior(), QAbstractItemView::SelectRows);
    }

    // AppendRow returns the new row's index, starting at 0 on an empty list; cells are addressed
    // as row and column, with column 1 holding the address.
    void rowsAppendAndReadBackThroughTheOperations() {
        Controls& controls = *window_;
        // Names are stored as GBK Text, and the view later shows the same name as a Unicode
        // QString, so the model converts on read.
        const Text name = Utf8ToGbk("舞曲 一号");
        const Text address = "http://127.0.0.1:1/m/116717/";
        QCOMPARE(controls.AppendRow(), 0);
        controls.SetCellText(0, 0, name);
        controls.SetCellText(0, 1, address);
        QCOMPARE(controls.AppendRow(), 1);
        QCOMPARE(controls.AppendRow(), 2);
        // Row 1 stays untouched and row 2 gets only its address, so unset cells must read back as
        // empty Text.
        controls.SetCellText(2, 1, "x");

        // The handlers see every row at once; the view learns of them in a batch.
        QCOMPARE(controls.CellText(0, 0), name);
        QCOMPARE(controls.CellText(0, 1), address);
        QCOMPARE(controls.CellText(1, 0), Text());
        QCOMPARE(controls.CellText(2, 1), Text("x"));
        // Reading past the last row (row 3) or past the two columns (column 2) yields empty Text
        // instead of failing.
        QCOMPARE(controls.CellText(3, 0), Text());
        QCOMPARE(controls.CellText(0, 2), Text());
        // Writing to row 7 of a three-row list adds nothing: the view still settles at 3 rows.
        controls.SetCellText(7, 0, "ignored");
        auto* view = Find<QTableView>("trackList");
        // QTRY_COMPARE keeps processing events until the batched announcement reaches the view,
        // failing only after its default timeout.
        QTRY_COMPARE(view->model()->rowCount(), 3);
        QCOMPARE(view->model()->index(0, 0).data().toString(), QString("舞曲 一号"));

        // The view selects whole rows, and CurrentRow follows the view's selection.
        view->selectRow(2);
        QCOMPARE(controls.CurrentRow(), 2);
        // RemoveAllRows clears rows, cells and selection together and restarts numbering, so the
        // view's count is checked at once and the next AppendRow again returns 0.
        controls.RemoveAllRows();
        QCOMPARE(view->model()->rowCount(), 0);
        QCOMPARE(controls.CurrentRow(), -1);
        QCOMPARE(controls.CellText(0, 0), Text());
        QCOMPARE(controls.AppendRow(), 0);
    }

    // Setters take GBK Text while widgets show Unicode, and EditText converts back, so a round
    // trip returns the same GBK bytes; empty text clears a box or label.
    void editBoxesLabelsAndTitleTakeGbkTexts() {
        Controls& controls = *window_;
        controls.SetEditText(EditBox::MediaUrl, Utf8ToGbk("http://127.0.0.1:2/djmusic/舞曲.mp4"));
        QCOMPARE(Find<QLineEdit>("mediaUrlEdit")->text(),
                 QString("http://127.0.0.1:2/djmusic/舞曲.mp4"));
        QCOMPARE(controls.EditText(EditBox::MediaUrl),
                 Utf8ToGbk("http://127.0.0.1:2/djmusic/舞曲.mp4"));
        controls.SetEditText(EditBox::ThreadCount, "8");
        QCOMPARE(Find<QLineEdit>("threadCountEdit")->text(), QString("8"));
        controls.SetEditText(EditBox::SongId, "");
        QCOMPARE(Find<QLineEdit>("songIdEdit")->text(), QString());

        controls.SetLabelCaption(Label::Status, Utf8ToGbk("下载完成...  已下载 100%"));
        auto* status = Find<QLabel>("statusLabel");
        QCOMPARE(status->text(), QString("下载完成...  已下载 100%"));
        // Replacing the status text keeps the label's own color.
        QCOMPARE(status->palette().color(QPalette::WindowText), QColor(255, 80, 128));
        controls.SetLabelCaption(Label::Caption, "");
        QCOMPARE(Find<QLabel>("captionLabel")->text(), QString());
        controls.SetTitle(Utf8ToGbk("标题"));
        QCOMPARE(Find<QLabel>("titleLabel")->text(), QString("标题"));
    }

    void progressBarAndTimer() {
        Controls& controls = *window_;
        controls.Progress().SetPosition(42);
        QCOMPARE(controls.Progress().Position(), 42);
        QCOMPARE(Find<QProgressBar>("progressBar")->value(), 42);
        controls.Progress().SetPosition(0);
        QCOMPARE(controls.Progress().Position(), 0);
        // Outside the range the bar stops at its ends instead of keeping a stale position.
        controls.Progress().SetPosition(150);
        QCOMPARE(controls.Progress().Position(), 100);
        controls.Progress().SetPosition(-5);
        QCOMPARE(controls.Progress().Position(), 0);

        auto* timer = Find<QTimer>("progressTimer");
        // The interval also switches the timer: a positive value starts progressTimer with that
        // period, and 0 stops it.
        controls.ProgressTimer().SetInterval(100);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 100);
        controls.ProgressTimer().SetInterval(0);
        QVERIFY(!timer->isActive());
    }

    // SetPlayerUrl builds the source from GBK text with non-ASCII bytes percent-encoded; each call
    // replaces the previous source, and empty text leaves an empty QUrl.
    void playerTakesTheUrlAndReplacesTheLastOne() {
        Controls& controls = *window_;
        auto* player = Find<PlayerWidget>("player");
        controls.SetPlayerUrl(Utf8ToGbk("http://127.0.0.1:2/djmusic/a/舞曲.mp4"));
        QCOMPARE(player->Source(),
                 QUrl::fromEncoded("http://127.0.0.1:2/djmusic/a/%CE%E8%C7%FA.mp4"));
        controls.SetPlayerUrl("http://127.0.0.1:2/djmusic/b.mp4");
        QCOMPARE(player->Source(), QUrl("http://127.0.0.1:2/djmusic/b.mp4"));
        controls.SetPlayerUrl("");
        QCOMPARE(player->Source(), QUrl());
        // The player's own controls must exist as visible children placed inside the player's
        // rectangle.
        for (const char* name :
             {"playerPlayPauseButton", "playerPositionSlider", "playerVolumeSlider"}) {
            auto* control = player->findChild<QWidget*>(name);
            QVERIFY2(control != nullptr && control->isVisible(), name);
            QVERIFY2(player->rect().contains(control->geometry()), name);
        }
    }

    // Each row pairs UTF-8 input with its expected encoded form; the input is converted to GBK
    // before MediaUrlFromText sees it.
    void mediaUrlEncodesGbkBytes_data() {
        QTest::addColumn<QByteArray>("utf8Text");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("ascii") << QByteArray("http://h:2/djmusic/a/b.mp4")
                               << QByteArray("http://h:2/djmusic/a/b.mp4");
        QTest::newRow("chinese path") << QByteArray("http://h/djmusic/舞曲.mp4")
                                      << QByteArray("http://h/djmusic/%CE%E8%C7%FA.mp4");
        QTest::newRow("blank") << QByteArray("http://h/a b.mp4")
                               << QByteArray("http://h/a%20b.mp4");
        // An existing %20 is kept as it is rather than encoded again into %2520.
        QTest::newRow("already encoded")
            << QByteArray("http://h/a%20b.mp4") << QByteArray("http://h/a%20b.mp4");
        // Empty input must give an empty QUrl, which the isEmpty comparison confirms.
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }

    void mediaUrlEncodesGbkBytes() {
        QFETCH(QByteArray, utf8Text);
        QFETCH(QByteArray, encoded);
        const QUrl url = MediaUrlFromText(Utf8ToGbk(utf8Text.toStdString()));
        QCOMPARE(url.toEncoded(), encoded);
        QCOMPARE(url.isEmpty(), encoded.isEmpty());
    }

    void iconHasTwelveSizes() {
        // Drawn once the first frame is on the screen.
        QTRY_COMPARE(window_->windowIcon().availableSizes().size(), 12);
        // The icon holds 12 sizes, and the first and last entries must be the 16 and 256 pixel
        // ones.
        const QList<QSize> sizes = window_->windowIcon().availableSizes();
        QCOMPARE(sizes.first(), QSize(16, 16));
        QCOMPARE(sizes.last(), QSize(256, 256));
        // Drawn, not blank.
        const QImage image = IconImage(48);
        // At 48 pixels, an opaque pixel at the centre (24, 24) and a transparent one at the corner
        // (0, 0) show the icon is drawn but not a filled square.
        QVERIFY(image.pixelColor(24, 24).alpha() > 0);
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    }

    void titleButtonsShowThreeLooks() {
        // An ImageButton shows one of three images by state: normal, hovered after an enter event,
        // and pressed while down; all three must differ, and the normal one is 30 by 30.
        for (const char* name : {"minimizeButton", "closeButton"}) {
            auto* button = Find<ImageButton>(name);
            const QImage normal = button->CurrentImage().toImage();
            QTest::mouseMove(button, QPoint(15, 15));
            // A QEnterEvent is sent by hand as well, so the hover image does not rest on the
            // platform turning the mouse move into an enter event.
            QEnterEvent enter(QPointF(15, 15), QPointF(15, 15), QPointF(15, 15));
            QApplication::sendEvent(button, &enter);
            const QImage hover = button->CurrentImage().toImage();
            button->setDown(true);
            const QImage pressed = button->CurrentImage().toImage();
            // The button is released again, so each button is checked from its normal state.
            button->setDown(false);
            QVERIFY2(normal != hover && hover != pressed && normal != pressed, name);
            QCOMPARE(normal.size(), QSize(30, 30));
        }
    }

    void minimizeButtonMinimizes() {
        QTest::mouseClick(Find<QWidget>("minimizeButton"), Qt::LeftButton);
        // Minimizing completes asynchronously, so QTRY_VERIFY keeps processing events until
        // isMinimized turns true.
        QTRY_VERIFY(window_->isMinimized());
    }

    void titleBarDragsTheWindow() {
        // Offscreen there is no window manager to move it, so the bar follows the pointer.
        auto* bar = Find<QWidget>("titleBar");
        const QPoint start = window_->pos();
        // Pressing at (100, 10) and moving to (140, 30) moves the pointer by (40, 20), so the
        // window must end at its start plus (40, 20).
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(100, 10));
        QTest::mouseMove(bar, QPoint(140, 30));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(140, 30));
        QTRY_COMPARE(window_->pos(), start + QPoint(40, 20));
    }
};

}  // namespace djfetch

// Expands to the program's main for this test class, and the moc include supplies the Q_OBJECT
// code for a class defined in this .cpp file.
DJFETCH_UI_TEST_MAIN(djfetch::MainWindowTest)
#include "main_window_test.moc"
