// The downloads window's row actions as the user reaches them: the buttons under the list, their
// keys, and the context menu that repeats both; which of them the selection allows.

#include <QHBoxLayout>
#include <QKeySequence>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSizeGrip>
#include <utility>

#include "download/download_naming.h"
#include "download/download_records.h"
#include "ui/downloads/downloads_model.h"
#include "ui/downloads/downloads_view.h"
#include "ui/downloads/downloads_window.h"
#include "ui/downloads/track_namer.h"
#include "ui/skin/window_fonts.h"

namespace djfetch {

namespace {

// The keys of the row actions; the buttons and the menu show the same ones.
const QKeySequence kOpenFolderKeys(Qt::CTRL | Qt::Key_O);
const QKeySequence kCancelKeys(Qt::Key_Delete);
const QKeySequence kRetryKeys(Qt::CTRL | Qt::Key_R);
// Ctrl+Delete clears, kept apart from plain Delete, which cancels.
const QKeySequence kClearKeys(Qt::CTRL | Qt::Key_Delete);
const QKeySequence kNameKeys(Qt::Key_F2);  // as a file manager renames

// The key appears in the platform's native form in both the accessible description and the
// tooltip, for example "取消 (Del)".
QPushButton* MakeButton(const char* name, const char* text, const char* accessibleName,
                        const QKeySequence& keys, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(name);
    button->setFont(SongFont());
    button->setAccessibleName(QString::fromUtf8(accessibleName));
    button->setAccessibleDescription(keys.toString(QKeySequence::NativeText));
    button->setToolTip(QString::fromUtf8(text) + " (" + keys.toString(QKeySequence::NativeText) +
                       ")");
    return button;
}

// Only these two states let a row be cleared.
bool Ended(JobState state) {
    return state == JobState::kComplete || state == JobState::kFailed;
}

}  // namespace

// The buttons must exist before UpdateButtons or ShowMenu runs. view_ must already exist, since
// the tab order and focus use it.
QLayout* DownloadsWindow::CreateButtons() {
    openFolderButton_ =
        MakeButton("openFolderButton", "打开文件夹", "打开文件夹", kOpenFolderKeys, this);
    cancelButton_ = MakeButton("cancelButton", "取消", "取消", kCancelKeys, this);
    retryButton_ = MakeButton("retryButton", "重试", "重试", kRetryKeys, this);
    clearButton_ = MakeButton("clearButton", "清除", "清除", kClearKeys, this);
    nameButton_ = MakeButton("nameButton", "按曲名命名", "按曲名命名", kNameKeys, this);
    connect(openFolderButton_, &QPushButton::clicked, this, &DownloadsWindow::OpenFolders);
    connect(cancelButton_, &QPushButton::clicked, this, &DownloadsWindow::CancelSelected);
    connect(retryButton_, &QPushButton::clicked, this, &DownloadsWindow::RetrySelected);
    connect(clearButton_, &QPushButton::clicked, this, &DownloadsWindow::ClearSelected);
    connect(nameButton_, &QPushButton::clicked, this, &DownloadsWindow::NameSelected);

    auto* buttons = new QHBoxLayout;
    // The leading stretch pushes the buttons and the grip to the right.
    buttons->addStretch();
    for (QPushButton* button :
         {openFolderButton_, cancelButton_, retryButton_, clearButton_, nameButton_}) {
        buttons->addWidget(button);
    }
    // The frameless window has no border to drag: the grip in the corner resizes it.
    auto* grip = new QSizeGrip(this);
    grip->setObjectName("downloadsSizeGrip");
    buttons->addWidget(grip, 0, Qt::AlignBottom | Qt::AlignRight);

    // Tab runs from the list through the buttons left to right.
    setTabOrder(view_, openFolderButton_);
    setTabOrder(openFolderButton_, cancelButton_);
    setTabOrder(cancelButton_, retryButton_);
    setTabOrder(retryButton_, clearButton_);
    setTabOrder(clearButton_, nameButton_);
    // The list holds focus from the start, so the row keys and Shift+F10 act at once.
    view_->setFocus();
    return buttons;
}

void DownloadsWindow::InstallKeys() {
    const std::pair<QKeySequence, void (DownloadsWindow::*)()> keys[] = {
        {kOpenFolderKeys, &DownloadsWindow::OpenFolders},
        {kCancelKeys, &DownloadsWindow::CancelSelected},
        {kRetryKeys, &DownloadsWindow::RetrySelected},
        {kClearKeys, &DownloadsWindow::ClearSelected},
        {kNameKeys, &DownloadsWindow::NameSelected},
    };
    for (const auto& [sequence, action] : keys) {
        // Parented to the window, these shortcuts use Qt's default window context and fire
        // wherever focus is inside it.
        auto* shortcut = new QShortcut(sequence, this);
        connect(shortcut, &QShortcut::activated, this, action);
    }
    // Shift+F10 opens the menu as the Menu key does, at the current row.
    auto* menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), view_);
    // Parented to the list with a widget context, Shift+F10 works only while the list has focus.
    menuKey->setContext(Qt::WidgetShortcut);
    connect(menuKey, &QShortcut::activated, this, [this] {
        const QRect row = view_->visualRect(view_->currentIndex());
        // With no current row, the menu opens at the viewport's top-left corner.
        ShowMenu(view_->viewport()->mapToGlobal(row.isValid() ? row.center() : QPoint()));
    });
    auto* readRow = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_J), this);
    connect(readRow, &QShortcut::activated, this, &DownloadsWindow::ReadCurrentRow);
    // Closing only hides the window; the downloads go on.
    for (const QKeySequence& close :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* shortcut = new QShortcut(close, this);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
}

void DownloadsWindow::UpdateButtons() {
    bool anyFile = false;
    bool anyUnfinished = false;
    bool anyFailed = false;
    bool anyEnded = false;
    bool anyToName = false;
    // Each flag is set when any selected row qualifies. For example, a failed row and a complete
    // row together enable open folder, retry and clear.
    for (const QModelIndex& index : view_->selectionModel()->selectedRows()) {
        const JobState state = model_->Row(index.row()).state;
        const DownloadRecord* record = model_->RecordAt(index.row());
        // A row with no record can't be named.
        anyToName = anyToName || (record != nullptr && CanBeNamed(context_.state, *record));
        anyFile = anyFile || state != JobState::kIdle;
        anyUnfinished = anyUnfinished || JobUnfinished(state);
        anyFailed = anyFailed || state == JobState::kFailed;
        anyEnded = anyEnded || Ended(state);
    }
    openFolderButton_->setEnabled(anyFile);
    cancelButton_->setEnabled(anyUnfinished);
    retryButton_->setEnabled(anyFailed);
    clearButton_->setEnabled(anyEnded);
    // Naming also waits until the namer is no longer busy.
    nameButton_->setEnabled(anyToName && !namer_->Busy());
}

void DownloadsWindow::ShowMenu(const QPoint& at) {
    if (view_->selectionModel()->selectedRows().isEmpty()) {
        return;
    }
    // Refreshes the buttons so the menu's enabled states match the selection now.
    UpdateButtons();
    QMenu menu(this);
    menu.setObjectName("downloadsMenu");
    menu.setAccessibleName(QString::fromUtf8("下载操作"));
    const std::pair<QPushButton*, const QKeySequence*> entries[] = {
        {openFolderButton_, &kOpenFolderKeys},
        {cancelButton_, &kCancelKeys},
        {retryButton_, &kRetryKeys},
        {clearButton_, &kClearKeys},
        {nameButton_, &kNameKeys},
    };
    for (const auto& [button, keys] : entries) {
        // Each entry clicks its button, so the menu, the button and the key run the same slot. The
        // shortcut set here only shows the key; the QShortcut does the work.
        QAction* action = menu.addAction(button->text(), button, &QPushButton::click);
        action->setShortcut(*keys);
        action->setEnabled(button->isEnabled());
    }
    QAction* copy =
        menu.addAction(QString::fromUtf8("复制文件"), view_, &DownloadsView::CopySelectedFiles);
    copy->setShortcut(QKeySequence::Copy);
    // Copy is enabled only when the selection includes at least one completed file.
    copy->setEnabled(!model_->CompletedFiles(view_->SelectedRows()).isEmpty());
    // exec blocks until an entry is picked or the menu is dismissed; the menu on the stack is then
    // destroyed.
    menu.exec(at);
}

}  // namespace djfetch
