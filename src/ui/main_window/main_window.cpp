/*
 * Builds the main window's controls at fixed places, links their signals to the WindowEvents
 * handlers, each called with the shared AppContext, and answers the Controls, ProgressBar and
 * Timer calls by forwarding them to the track model, the list view, the edit boxes and the other
 * widgets. The constructor's order matters: the controls come first, then the desktop, the wiring,
 * the window keys and the keyboard state. Open creates the native window and runs the
 * window-created handler before the window shows. The first paint then queues FinishStart once,
 * which does the slow start-up work and emits Started.
 */
#include "ui/main_window/main_window.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "download/download_records.h"
#include "text/charset.h"
#include "ui/downloads/downloads_window.h"
#include "ui/main_window/held_keys.h"
#include "ui/main_window/folder_watch.h"
#include "ui/main_window/media_url.h"
#include "ui/main_window/player_widget.h"
#include "ui/main_window/status_line.h"
#include "ui/main_window/track_list_model.h"
#include "ui/main_window/track_list_view.h"
#include "ui/main_window/window_keys.h"
#include "ui/main_window/x11_keyboard_state.h"
#include "ui/skin/accessible_names.h"
#include "ui/skin/artwork.h"
#include "ui/skin/plain_name.h"
#include "ui/skin/qt_text.h"
#include "ui/skin/title_bar.h"
#include "ui/skin/window_fonts.h"

namespace djfetch {

namespace {

const QColor kHintColour(255, 80, 128);

// CategorySelection reports a position in this list, so changing the order of these names changes
// what each index stands for.
const QStringList kCategoryNames = {"慢摇串烧", "现场舞曲", "中文舞曲", "电音嗨曲",  "慢歌音乐",
                                    "酒吧CLUB", "英文CLUB", "慢摇舞曲", "英文disco", "交谊舞曲"};

// Keeps the concrete widget type, so a call such as setFont can follow the placement directly.
template <typename Widget>
Widget* Place(Widget* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(name);
    widget->setGeometry(left, top, width, height);
    return widget;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect rect) {
    auto* label =
        Place(new QLabel(text, parent), name, rect.x(), rect.y(), rect.width(), rect.height());
    label->setFont(SongFont());
    return label;
}

}  // namespace

// context_ refers to the member config_, which is declared before it and is already filled, and
// not to the parameter, which has been moved from. SetDesktop needs downloads_, and
// SetKeyboardState needs buttonKeys_ and trackList_, so both must come after the calls that create
// these.
MainWindow::MainWindow(AppState& state, SiteConfig config, WindowEvents events,
                       DesktopServices* desktop, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      config_(std::move(config)),
      events_(std::move(events)),
      context_{state, *this, config_} {
    setObjectName("mainWindow");
    setFixedSize(kWidth, kHeight);
    CreateControls();
    if (desktop != nullptr) {
        SetDesktop(*desktop);
    }
    WireEvents();
    buttonKeys_ = &InstallWindowKeys(*this);
    // The window owns the X server's key map and uses it as the first keyboard state; a later
    // SetKeyboardState call can replace it.
    serverKeyboard_ = std::make_unique<X11KeyboardState>();
    SetKeyboardState(*serverKeyboard_);
    NameControls(*this);
}

MainWindow::~MainWindow() = default;

void MainWindow::CreateControls() {
    titleBar_ = new TitleBar(this);

    promptLabel_ = MakeLabel(this, "promptLabel", "请选择舞曲类型", {295, 37, 96, 24});
    promptLabel_->setAttribute(Qt::WA_TranslucentBackground);

    categoryCombo_ = Place(new QComboBox(this), "categoryCombo", 392, 40, 104, 20);
    categoryCombo_->addItems(kCategoryNames);
    // No category shows until the user picks one, so CategorySelection returns -1 until then.
    categoryCombo_->setCurrentIndex(-1);
    // All ten names are shown without a scroll bar.
    categoryCombo_->setMaxVisibleItems(kCategoryNames.size());

    trackModel_ = new TrackListModel(this);
    trackList_ = Place(new TrackListView(this), "trackList", 288, 65, 320, 224);
    trackList_->setModel(trackModel_);

    songIdLabel_ = MakeLabel(this, "songIdLabel", "歌曲ID:", {9, 39, 48, 24});
    captionLabel_ = MakeLabel(this, "captionLabel", QString(), {142, 222, 136, 24});

    progressBar_ = Place(new QProgressBar(this), "progressBar", 9, 277, 272, 8);
    // A 0 to 100 range, the same range that SetPosition clamps to.
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);

    // The only edit box that keeps the default font.
    mediaUrlEdit_ = Place(new QLineEdit(this), "mediaUrlEdit", 64, 186, 216, 24);

    threadCountEdit_ = Place(new QLineEdit("20", this), "threadCountEdit", 69, 221, 24, 20);
    threadCountEdit_->setFont(SongFont());
    threadCountEdit_->setTextMargins(0, 0, 0, 0);

    statusLabel_ = Place(new StatusLine("歌曲ID就是DJ播放页面网址后面的数字", this), "statusLabel",
                         8, 250, 273, 20);
    statusLabel_->setFont(SongFont());
    QPalette hint = statusLabel_->palette();
    hint.setColor(QPalette::WindowText, kHintColour);
    statusLabel_->setPalette(hint);

    threadCountLabel_ = MakeLabel(this, "threadCountLabel", "线程数：", {9, 221, 48, 20});
    mediaUrlLabel_ = MakeLabel(this, "mediaUrlLabel", "下载地址：", {7, 188, 56, 20});

    songIdEdit_ = Place(new QLineEdit("116717", this), "songIdEdit", 59, 39, 90, 24);
    songIdEdit_->setFont(SongFont());

    downloadButton_ = Place(new QPushButton("下载", this), "downloadButton", 221, 41, 64, 24);
    downloadButton_->setFont(SongFont());
    playButton_ = Place(new QPushButton("播放", this), "playButton", 157, 40, 56, 24);
    playButton_->setFont(SongFont());

    // Not started here; SetInterval starts and stops it. Whether it is running also decides, in
    // SetLabelCaption, if a status line is an outcome.
    progressTimer_ = new QTimer(this);
    progressTimer_->setObjectName("progressTimer");

    // The player's controls exist from the start, but the media backend is loaded later, by
    // FinishStart or by the first Play.
    player_ = new PlayerWidget(this);
    player_->setGeometry(7, 73, 274, 102);

    downloads_ = new DownloadsWindow(context_, this);
    // A finished download asked for again plays from disk in the preview player.
    connect(downloads_, &DownloadsWindow::PlayFile, this,
            [this](const QString& file) { player_->Play(QUrl::fromLocalFile(file)); });

    // The configured folder is GB18030 bytes; it is converted to UTF-8 because FolderWatch takes a
    // QString.
    folderWatch_ =
        new FolderWatch(QString::fromStdString(Gb18030ToUtf8(DownloadFolder(config_))), this);
}

// Every handler gets context_, so each one reaches the state, the window and the config through a
// single object.
void MainWindow::WireEvents() {
    // activated fires on every choice by the user, also of the item already selected.
    connect(categoryCombo_, &QComboBox::activated, this,
            [this] { events_.categorySelected(context_); });
    connect(trackList_, &TrackListView::RowLeftClicked, this,
            [this] { events_.trackLeftClicked(context_); });
    connect(trackList_, &TrackListView::RowRightClicked, this,
            [this] { events_.trackRightClicked(context_); });
    connect(playButton_, &QPushButton::clicked, this, [this] { events_.playClicked(context_); });
    connect(downloadButton_, &QPushButton::clicked, this,
            [this] { events_.downloadClicked(context_); });
    connect(progressTimer_, &QTimer::timeout, this, [this] { events_.progressTick(context_); });
    connect(folderWatch_, &FolderWatch::Changed, this,
            [this] { events_.downloadFolderChanged(context_); });
    // Only the edit box's mouse presses are used, in eventFilter, which passes the press point to
    // the handler.
    songIdEdit_->installEventFilter(this);
    // The status line and the bar follow one download; a click on either shows them all.
    statusLabel_->installEventFilter(this);
    progressBar_->installEventFilter(this);
    const QString opensDownloads = QString::fromUtf8("单击打开下载列表 (Ctrl+J)");
    statusLabel_->setToolTip(opensDownloads);
    progressBar_->setToolTip(opensDownloads);
    // The shortcut belongs to this window, so Ctrl+J works only while this window has the focus.
    auto* showDownloads = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_J), this);
    connect(showDownloads, &QShortcut::activated, this,
            [this] { downloads_->ShowRow(-1, /*activate=*/true); });
}

// No event is consumed: the base call's result goes back, so the edit box still takes its press
// and places its caret. A press at (12, 5) reaches songIdBoxPressed as x 12 and y 5, in the edit
// box's own coordinates.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == songIdEdit_ && event->type() == QEvent::MouseButtonPress) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        events_.songIdBoxPressed(context_, at.x(), at.y());
    }
    // It acts on the release, and only for the left button, so a right click on the status line or
    // on the bar does not open the list.
    if ((watched == statusLabel_ || watched == progressBar_) &&
        event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        downloads_->ShowRow(-1, /*activate=*/true);
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::Open() {
    // The position is set before create, so the native window is made at (50, 50).
    move(50, 50);
    // The created handler runs on the native window before it shows: it lets events through
    // while it deciphers, and a frame painted then would go out without the title and caption.
    create();
    events_.windowCreated(context_);
    show();
}

void MainWindow::FinishStart() {
    setWindowIcon(WindowIcon());
    // windowIcon() reads back the icon that was just set, so both windows show the same one.
    downloads_->setWindowIcon(windowIcon());
    player_->MakeMediaPlayer();
    // Runs before the first folder read below.
    downloads_->RemoveLeftoverCopies();
    // The folder is read once the window is up, before any list can be filled beside it.
    events_.downloadFolderChanged(context_);
    // The watch starts only after the first read, so the list's marks start from a full read and
    // are then kept up to date by Changed.
    folderWatch_->Start();
    emit Started();
}

void MainWindow::SetDesktop(DesktopServices& desktop) {
    downloads_->SetDesktop(desktop);
}

// Both key-hold trackers, the list's and the buttons', ask the same keyboard state.
void MainWindow::SetKeyboardState(const KeyboardState& keyboard) {
    trackList_->Keys().SetKeyboard(&keyboard);
    buttonKeys_->SetKeyboard(&keyboard);
}

// startScheduled_ makes this happen once; the zero-delay timer runs FinishStart after this paint
// returns, not in the middle of it.
void MainWindow::paintEvent(QPaintEvent*) {
    // Runs once this first frame, which already has the title and the caption, is flushed.
    if (!startScheduled_) {
        startScheduled_ = true;
        QTimer::singleShot(0, this, &MainWindow::FinishStart);
    }
    QPainter painter(this);
    painter.fillRect(rect(), kWindowBackground);
    painter.setPen(kWindowBorder);
    // Shrinking the rect by one pixel keeps the border inside the window: for 612 x 293 it runs
    // from (0, 0) to (611, 292).
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

int MainWindow::CategorySelection() const {
    return categoryCombo_->currentIndex();
}

void MainWindow::RemoveAllRows() {
    trackModel_->Clear();
}

int MainWindow::AppendRow() {
    return trackModel_->AppendRow();
}

void MainWindow::SetCellText(int row, int column, const Text& text) {
    trackModel_->SetCell(row, column, ToQString(text));
}

Text MainWindow::CellText(int row, int column) const {
    return ToText(trackModel_->Cell(row, column));
}

int MainWindow::RowCount() const {
    return trackModel_->TotalRows();
}

void MainWindow::MarkRowDownloaded(int row, bool downloaded) {
    trackModel_->SetMarked(row, downloaded);
}

int MainWindow::CurrentRow() const {
    return trackList_->SelectedRow();
}

std::vector<int> MainWindow::SelectedRows() const {
    return trackList_->SelectedRows();
}

// When open is false, a hidden list stays hidden; a list already on screen just moves to the
// record.
void MainWindow::ShowDownloads(int record, bool open) {
    if (!open && !downloads_->isVisible()) {
        return;
    }
    // Asked for by the handlers, not by the user: the focus stays in this window.
    downloads_->ShowRow(record, /*activate=*/false);
}

QLineEdit* MainWindow::Edit(EditBox box) const {
    switch (box) {
        case EditBox::SongId:
            return songIdEdit_;
        case EditBox::ThreadCount:
            return threadCountEdit_;
        case EditBox::MediaUrl:
            return mediaUrlEdit_;
    }
    // Reached only for a value outside the three named boxes; it falls back to the URL box.
    return mediaUrlEdit_;
}

Text MainWindow::EditText(EditBox box) const {
    return ToText(Edit(box)->text());
}

void MainWindow::SetEditText(EditBox box, const Text& text) {
    Edit(box)->setText(ToQString(text));
}

// Every label other than Caption writes to the status line.
void MainWindow::SetLabelCaption(Label label, const Text& text) {
    if (label == Label::Caption) {
        captionLabel_->setText(ToQString(text));
        return;
    }
    // The monitor stops its timer before it writes how a download ended: a line written while
    // the timer stands still is an outcome, which a screen reader is to speak.
    statusLabel_->ShowLine(PlainName(ToQString(text)), /*outcome=*/!progressTimer_->isActive());
}

// The frameless window draws its own title bar, so the title is set in two places.
void MainWindow::SetTitle(const Text& text) {
    const QString title = ToQString(text);
    titleBar_->SetTitle(title);
    setWindowTitle(title);  // for the task bar
}

void MainWindow::SetPlayerUrl(const Text& url) {
    player_->Play(MediaUrlFromText(url));
}

// exec runs a nested event loop and returns only once the box is closed.
void MainWindow::ShowErrorMessage(const Text& message) {
    QMessageBox box(QMessageBox::Critical, QString(), ToQString(message), QMessageBox::Ok, this);
    box.setObjectName("errorMessageBox");
    box.exec();
}

void MainWindow::ProcessPendingEvents() {
    QCoreApplication::processEvents();
}

int MainWindow::Position() const {
    return progressBar_->value();
}

// For example, 130 shows as 100 and -5 shows as 0.
void MainWindow::SetPosition(int position) {
    // Held inside the range: QProgressBar would ignore a value outside it and keep the old one.
    progressBar_->setValue(std::clamp(position, 0, 100));
}

// A zero or negative interval stops the timer, and isActive then turns false, so status lines
// written after this count as outcomes. A positive interval restarts the timer with the new
// period.
void MainWindow::SetInterval(int milliseconds) {
    if (milliseconds <= 0) {
        progressTimer_->stop();
        progressTimer_->setInterval(0);
    } else {
        progressTimer_->start(milliseconds);
    }
}

}  // namespace djfetch
