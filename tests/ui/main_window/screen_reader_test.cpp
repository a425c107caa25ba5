// What a screen reader meets in the window, on the demo site: the status line is a status bar
// that reads its line, sends nothing for a line that did not change and shows each download's
// outcome as a notification (which Orca speaks wherever the focus is); the track list shows no
// address; the preview's position slider seeks from the keyboard.

#include <QLabel>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QProgressBar>
#include <QSlider>
#include <QTableView>
#include <QtTest>
#include <memory>
#include <vector>

#include "accessibility_recorder.h"
#include "demo_site.h"
#include "demo_window.h"
#include "text/charset.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/player_widget.h"
#include "ui_test_main.h"

namespace djfetch {

namespace {

// Every name and description in `iface` and below it.
void CollectTexts(QAccessibleInterface* iface, QStringList& texts, int depth = 0) {
    if (iface == nullptr || depth > 4) {
        return;
    }
    texts << iface->text(QAccessible::Name) << iface->text(QAccessible::Description);
    for (int i = 0; i < iface->childCount(); ++i) {
        CollectTexts(iface->child(i), texts, depth + 1);
    }
}

}  // namespace

class ScreenReaderTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<DemoWindow> demo_;

    template <typename Widget>
    Widget* Find(const char* name) {
        return demo_->Find<Widget>(name);
    }
    MainWindow& Window() { return demo_->Window(); }

    // What the status line and its parts sent, oldest first.
    std::vector<AccessibilityUpdate> StatusUpdates() {
        auto* status = Find<QLabel>("statusLabel");
        std::vector<AccessibilityUpdate> found;
        for (const AccessibilityUpdate& update : AccessibilityRecorder::Updates()) {
            if (update.object == status ||
                (update.object != nullptr && update.object->parent() == status)) {
                found.push_back(update);
            }
        }
        return found;
    }

    void WriteStatus(const char* line) { Window().SetLabelCaption(Label::Status, Utf8ToGbk(line)); }

private slots:
    void initTestCase() { QVERIFY(AccessibilityRecorder::Start()); }

    void init() {
        demo_ = std::make_unique<DemoWindow>();
        QVERIFY(demo_->Ok());
        QVERIFY(QTest::qWaitForWindowExposed(&Window()));
        Window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&Window()));
        AccessibilityRecorder::Updates().clear();
    }

    void cleanup() { demo_.reset(); }

    void statusLineIsAStatusBarThatReadsItsLine() {
        auto* status = Find<QLabel>("statusLabel");
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(status);
        QCOMPARE(bar->role(), QAccessible::StatusBar);
        QCOMPARE(bar->text(QAccessible::Name), QString("状态"));
        QAccessibleInterface* text =
            QAccessible::queryAccessibleInterface(Find<QWidget>("statusText"));
        QCOMPARE(text->role(), QAccessible::StaticText);
        QCOMPARE(text->text(QAccessible::Name), status->text());
        QCOMPARE(text->parent()->object(), status);
        QCOMPARE(Find<QWidget>("statusText")->geometry(), status->rect());
        QVERIFY(!Find<QWidget>("statusNotice")->isVisible());  // no outcome yet
        // Orca looks for the status bar inside the window's frame.
        QCOMPARE(bar->parent()->object(), &Window());
        QCOMPARE(bar->parent()->role(), QAccessible::Window);
    }

    // A running download writes its line on every tick, mostly the same one.
    void unchangedLineSendsNothing() {
        Window().SetInterval(60000);  // a download runs: its lines are progress, not outcomes
        WriteStatus("正在下载...  已下载 42%  17KB/s");
        AccessibilityRecorder::Updates().clear();

        WriteStatus("正在下载...  已下载 42%  17KB/s");
        QCOMPARE(StatusUpdates().size(), size_t{0});

        WriteStatus("正在下载...  已下载 43%  17KB/s");
        const std::vector<AccessibilityUpdate> updates = StatusUpdates();
        QCOMPARE(updates.size(), size_t{1});
        QCOMPARE(updates[0].object, Find<QWidget>("statusText"));
        QCOMPARE(updates[0].type, QAccessible::NameChanged);
        QCOMPARE(updates[0].name, QString("正在下载...  已下载 43%  17KB/s"));
        QVERIFY(!Find<QWidget>("statusNotice")->isVisible());
        Window().SetInterval(0);
    }

    void outcomeIsShownAsANotification_data() {
        QTest::addColumn<QString>("songId");
        QTest::addColumn<QString>("lastLine");
        QTest::addColumn<bool>("barMoves");
        QTest::newRow("completion") << "116717"
                                    << "下载完成...  已下载 100%" << true;
        // Not on the site: the media host refuses what is left of the address.
        QTest::newRow("failure") << ""
                                 << "下载失败...  服务器拒绝 404" << false;
    }

    void outcomeIsShownAsANotification() {
        QFETCH(QString, songId);
        QFETCH(QString, lastLine);
        QFETCH(bool, barMoves);
        auto* status = Find<QLabel>("statusLabel");
        auto* notice = Find<QWidget>("statusNotice");
        auto* box = Find<QLineEdit>("songIdEdit");
        box->setText(songId);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Return, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(status->text().startsWith(lastLine), 30000);

        // Shown once, with the last line, while the focus stays where it was.
        QVERIFY(notice->isVisible());
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(notice);
        QCOMPARE(iface->role(), QAccessible::Notification);
        QCOMPARE(iface->text(QAccessible::Name), status->text());
        const std::vector<AccessibilityUpdate> shown =
            AccessibilityRecorder::From(notice, QAccessible::ObjectShow);
        QCOMPARE(shown.size(), size_t{1});
        QCOMPARE(shown[0].name, status->text());
        QVERIFY(box->hasFocus());
        // The text part told each new line once and no line twice in a row.
        const std::vector<AccessibilityUpdate> lines =
            AccessibilityRecorder::From(Find<QWidget>("statusText"), QAccessible::NameChanged);
        QVERIFY(!lines.empty());
        QCOMPARE(lines.back().name, status->text());
        for (size_t i = 1; i < lines.size(); ++i) {
            QVERIFY2(lines[i].name != lines[i - 1].name, qPrintable(lines[i].name));
        }
        // The bar tells its moves too.
        const std::vector<AccessibilityUpdate> moves = AccessibilityRecorder::From(
            Find<QProgressBar>("progressBar"), QAccessible::ValueChanged);
        QCOMPARE(!moves.empty(), barMoves);

        // The next download's first line puts the notice away.
        Window().SetInterval(60000);
        WriteStatus("正在连接...");
        QVERIFY(!notice->isVisible());
        Window().SetInterval(0);
    }

    // Two failures alike in a row are two outcomes: each is heard.
    void sameOutcomeAgainIsShownAgain() {
        auto* notice = Find<QWidget>("statusNotice");
        WriteStatus("下载失败...  服务器拒绝 404");
        WriteStatus("下载失败...  服务器拒绝 404");
        QVERIFY(notice->isVisible());
        QCOMPARE(AccessibilityRecorder::From(notice, QAccessible::ObjectShow).size(), size_t{2});
    }

    // The handlers read each row's play-page address; a screen reader never meets it.
    void trackListExposesTheNamesAndNoAddress() {
        constexpr int kCategory = 3;  // the rows as the category page fills them
        auto* view = Find<QTableView>("trackList");
        Window().RemoveAllRows();
        const std::vector<demo::DemoTrack> tracks = demo::CategoryTracks(kCategory);
        for (const demo::DemoTrack& track : tracks) {
            const int row = Window().AppendRow();
            Window().SetCellText(row, 0, Utf8ToGbk(track.name));
            Window().SetCellText(
                row, 1, demo_->Config().siteBaseUrl + "m/" + std::to_string(track.id) + "/");
        }
        QTRY_COMPARE(view->model()->rowCount(), static_cast<int>(tracks.size()));
        QCOMPARE(Window().CellText(0, 1),
                 demo_->Config().siteBaseUrl + "m/" + std::to_string(tracks[0].id) + "/");

        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
        QVERIFY(list != nullptr && list->tableInterface() != nullptr);
        QCOMPARE(list->tableInterface()->columnCount(), 1);
        QCOMPARE(list->tableInterface()->rowCount(), static_cast<int>(tracks.size()));
        for (int row = 0; row < static_cast<int>(tracks.size()); ++row) {
            QAccessibleInterface* cell = list->tableInterface()->cellAt(row, 0);
            QVERIFY(cell != nullptr);
            // Read as shown: without the site's <b>新</b> and with &amp; as &.
            QString shown = QString::fromStdString(tracks[static_cast<size_t>(row)].name);
            shown.remove("<b>").remove("</b>").replace("&amp;", "&");
            QCOMPARE(cell->text(QAccessible::Name), shown);
        }
        QStringList texts;
        CollectTexts(list, texts);
        const QString address = QString::fromStdString(demo_->Config().siteBaseUrl);
        for (const QString& text : texts) {
            QVERIFY2(!text.contains(address) && !text.contains("地址"), qPrintable(text));
        }
    }

    void positionSliderSeeksFromTheKeyboard() {
        auto* player = Find<PlayerWidget>("player");
        auto* slider = Find<QSlider>("playerPositionSlider");
        Window().SetPlayerUrl(demo_->Config().mediaBaseUrl + "djmusic/" +
                              Utf8ToGbk(demo::MediaPathOfSong(116717)) + ".mp4");
        QTRY_VERIFY_WITH_TIMEOUT(slider->maximum() > 0, 15000);
        player->Pause();
        QTRY_COMPARE(player->PlaybackState(), QMediaPlayer::PausedState);
        const int end = slider->maximum();  // the samples last a few seconds
        QVERIFY(end > 5 && end < 30);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(slider);
        QVERIFY(iface != nullptr && iface->valueInterface() != nullptr);
        slider->setFocus();

        const struct {
            Qt::Key key;
            int seconds;
        } steps[] = {{Qt::Key_Home, 0},     {Qt::Key_Right, 5}, {Qt::Key_Left, 0},
                     {Qt::Key_PageUp, end}, {Qt::Key_Home, 0},  {Qt::Key_End, end}};
        for (const auto& step : steps) {
            QTest::keyClick(slider, step.key);
            const qint64 wanted = std::min<qint64>(step.seconds * 1000LL, player->DurationMs());
            QTRY_VERIFY2_WITH_TIMEOUT(std::abs(player->PositionMs() - wanted) < 1000,
                                      qPrintable(QString::number(player->PositionMs())), 15000);
            // The knob, and what a screen reader reads as its value, follow the player.
            QTRY_COMPARE(slider->value(), static_cast<int>(player->PositionMs() / 1000));
            QCOMPARE(iface->valueInterface()->currentValue().toInt(), slider->value());
        }
    }
};

}  // namespace djfetch

DJFETCH_UI_TEST_MAIN(djfetch::ScreenReaderTest)
#include "screen_reader_test.moc"
