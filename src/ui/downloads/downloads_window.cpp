#include "ui/downloads/downloads_window.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QShortcut>
#include <QSizeGrip>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "download/download_naming.h"
#include "download/download_records.h"
#include "text/charset.h"
#include "ui/desktop/desktop_services.h"
#include "ui/desktop/window_attended.h"
#include "ui/downloads/batch_progress.h"
#include "ui/downloads/downloads_model.h"
#include "ui/downloads/downloads_summary.h"
#include "ui/downloads/downloads_view.h"
#include "ui/downloads/row_announcer.h"
#include "ui/downloads/track_namer.h"
#include "ui/downloads/window_placement.h"
#include "ui/skin/artwork.h"
#include "ui/skin/qt_text.h"
#include "ui/skin/title_bar.h"
#include "ui/skin/window_fonts.h"

namespace djfetch {

namespace {

// The keys of the row actions; the buttons and the menu show the same ones.
const QKeySequence kOpenFolderKeys(Qt::CTRL | Qt::Key_O);
const QKeySequence kCancelKeys(Qt::Key_Delete);
const QKeySequence kRetryKeys(Qt::CTRL | Qt::Key_R);
const QKeySequence kClearKeys(Qt::CTRL | Qt::Key_Delete);
const QKeySequence kNameKeys(Qt::Key_F2);  // as a file manager renames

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

bool Ended(JobState state) {
    return state == JobState::kComplete || state == JobState::kFailed;
}

// A name as long as most on the site, for the opening width.
constexpr char kTypicalName[] = "DJ默涵 - 沸腾的霓虹（Electro House）";
constexpr char kBusySummary[] = "正在下载 3 · 等待 196 · 失败 1 · 已完成 50";
constexpr int kMargin = 8;
constexpr int kOpeningHeight = 380;

void OpenFoldersOf(const QStringList& files) {
    QSet<QString> opened;
    for (const QString& file : files) {
        const QString folder = QFileInfo(file).absolutePath();
        if (!opened.contains(folder)) {
            opened.insert(folder);
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
        }
    }
}

}  // namespace

DownloadsWindow::DownloadsWindow(AppContext& context, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint),
      context_(context),
      showFiles_(OpenFoldersOf),
      batch_(std::make_unique<BatchProgress>()) {
    setObjectName("downloadsWindow");
    setMinimumSize(kMinWidth, kMinHeight);
    setWindowTitle(QString::fromUtf8("下载列表"));
    setAccessibleName(QString::fromUtf8("下载列表"));
    if (owner != nullptr) {
        setWindowIcon(owner->windowIcon());
    }
    CreateControls();
    InstallKeys();
    // Wide enough for a typical name and a failure reason whole, beside the fixed columns.
    const int nameWidth = view_->fontMetrics().horizontalAdvance(QString::fromUtf8(kTypicalName));
    const int listWidth = nameWidth + view_->FixedColumnsWidth() + 2 * view_->frameWidth() +
                          view_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 24;
    // And for the five buttons and the summary of a busy list.
    summary_->setText(QString::fromUtf8(kBusySummary));
    ensurePolished();        // the buttons' size with the skin's padding
    layout()->invalidate();  // not yet shown: the label's new text does not tell the layout
    const int buttonsWidth = layout()->sizeHint().width();
    summary_->clear();
    resize(std::max({kMinWidth, listWidth + 2 * kMargin, buttonsWidth}), kOpeningHeight);
    tick_ = new QTimer(this);
    tick_->setObjectName("downloadsTick");
    connect(tick_, &QTimer::timeout, this, &DownloadsWindow::Tick);
    // Also while hidden: the rows' states are kept, so an end is noticed when it happens.
    tick_->start(kTickMs);
}

DownloadsWindow::~DownloadsWindow() = default;

void DownloadsWindow::CreateControls() {
    titleBar_ = new TitleBar(this);
    titleBar_->SetTitle(windowTitle());

    model_ = new DownloadsModel(context_.state, this);
    view_ = new DownloadsView(model_, this);
    view_->setAccessibleName(QString::fromUtf8("下载列表"));
    view_->setAccessibleDescription(QString::fromUtf8(
        "回车播放已完成的下载，Ctrl+C 复制文件，Ctrl+O 打开文件夹，Delete "
        "取消，Ctrl+R 重试，Ctrl+Delete 清除，F2 按曲名命名，Ctrl+J 读出当前行，菜单键打开菜单"));

    details_ = new QLabel(this);
    details_->setObjectName("downloadsDetails");
    details_->setTextFormat(Qt::PlainText);
    details_->setWordWrap(true);
    details_->setFont(SongFont());
    details_->setAccessibleName(QString::fromUtf8("当前下载"));
    summary_ = new QLabel(this);
    summary_->setObjectName("downloadsSummary");
    summary_->setTextFormat(Qt::PlainText);
    summary_->setFont(SongFont());
    summary_->setAccessibleName(QString::fromUtf8("下载统计"));
    announcer_ = new RowAnnouncer(*this);
    namer_ = new TrackNamer(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, TitleBar::kHeight + 6, kMargin, 2);
    layout->addWidget(view_, 1);
    layout->addWidget(details_);
    // A line of its own: beside the buttons, the minimum width would cut its end.
    layout->addWidget(summary_);
    layout->addLayout(CreateButtons());

    connect(view_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ShowMenu(view_->viewport()->mapToGlobal(at)); });
    // Return or a double-click: a completed row plays from disk.
    connect(view_, &QAbstractItemView::activated, this, &DownloadsWindow::PlayRow);
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &DownloadsWindow::UpdateButtons);
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &DownloadsWindow::UpdateDetails);
    connect(model_, &QAbstractItemModel::dataChanged, this, &DownloadsWindow::UpdateButtons);
    connect(model_, &QAbstractItemModel::modelReset, this, &DownloadsWindow::UpdateButtons);
    UpdateButtons();
    UpdateDetails();
}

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
    buttons->addStretch();
    for (QPushButton* button :
         {openFolderButton_, cancelButton_, retryButton_, clearButton_, nameButton_}) {
        buttons->addWidget(button);
    }
    // The frameless window has no border to drag: the grip in the corner resizes it.
    auto* grip = new QSizeGrip(this);
    grip->setObjectName("downloadsSizeGrip");
    buttons->addWidget(grip, 0, Qt::AlignBottom | Qt::AlignRight);

    setTabOrder(view_, openFolderButton_);
    setTabOrder(openFolderButton_, cancelButton_);
    setTabOrder(cancelButton_, retryButton_);
    setTabOrder(retryButton_, clearButton_);
    setTabOrder(clearButton_, nameButton_);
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
        auto* shortcut = new QShortcut(sequence, this);
        connect(shortcut, &QShortcut::activated, this, action);
    }
    // Shift+F10 opens the menu as the Menu key does, at the current row.
    auto* menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), view_);
    menuKey->setContext(Qt::WidgetShortcut);
    connect(menuKey, &QShortcut::activated, this, [this] {
        const QRect row = view_->visualRect(view_->currentIndex());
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

void DownloadsWindow::SetDesktop(DesktopServices& desktop) {
    desktop_ = &desktop;
    showFiles_ = [&desktop](const QStringList& files) { desktop.ShowFiles(files); };
    desktop.SetShowDownloadsHandler([this] { ShowRow(-1, /*activate=*/true); });
    // What ended before the desktop was there is told now.
    TellDesktop(std::exchange(untold_, {}));
}

void DownloadsWindow::ShowRow(int record, bool activate) {
    Tick();  // a record added a moment ago gets its row now
    setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    show();
    if (isMinimized()) {
        showNormal();
    }
    raise();
    if (activate) {
        activateWindow();
    }
    if (record < 0 && activate) {
        view_->setFocus();
        ReadCurrentRow();
    }
    if (record < 0 || static_cast<size_t>(record) >= context_.state.downloads.size()) {
        return;
    }
    const int row = model_->RowOfJob(context_.state.downloads[static_cast<size_t>(record)].jobId);
    if (row < 0) {
        return;
    }
    const QModelIndex index = model_->index(row, DownloadsModel::kName);
    view_->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view_->scrollTo(index);
}

void DownloadsWindow::ReadCurrentRow() {
    if (!view_->currentIndex().isValid() && model_->rowCount() > 0) {
        view_->selectionModel()->setCurrentIndex(
            model_->index(model_->rowCount() - 1, DownloadsModel::kName),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    announcer_->ReadRow(*model_, view_->currentIndex().row());
}

void DownloadsWindow::Tick() {
    const std::vector<JobId> ended = model_->Refresh(isVisible());
    if (desktop_ != nullptr) {
        TellDesktop(ended);
    } else {
        untold_.insert(untold_.end(), ended.begin(), ended.end());
    }
    const bool focused = isActiveWindow() && view_->hasFocus();
    announcer_->RowsEnded(ended, *model_,
                          focused ? model_->JobAt(view_->currentIndex().row()) : kNoJob);
    if (isVisible()) {
        summary_->setText(SummaryText(*model_));
        UpdateDetails();
    }
}

void DownloadsWindow::UpdateDetails() {
    const int row = view_->currentIndex().row();
    details_->setText(row >= 0 && row < model_->rowCount() ? model_->Details(row) : QString());
}

void DownloadsWindow::TellDesktop(const std::vector<JobId>& ended) {
    // Someone looking at either window sees the row change; the desktop need not say it.
    const bool attended =
        IsAttended(*this) || (parentWidget() != nullptr && IsAttended(*parentWidget()));
    for (const JobId job : ended) {
        if (model_->RowOfJob(job) < 0) {
            continue;  // cleared before the desktop heard of it
        }
        const DownloadRow& row = model_->Row(model_->RowOfJob(job));
        // A cancel is the user's own doing: nothing to tell.
        if (row.state == JobState::kComplete || !row.reason.empty()) {
            desktop_->DownloadEnded(model_->ShownName(model_->RowOfJob(job)),
                                    row.state == JobState::kComplete, ToQString(row.reason),
                                    attended);
        }
    }
    std::vector<BatchRow> rows;
    rows.reserve(static_cast<size_t>(model_->rowCount()));
    for (int r = 0; r < model_->rowCount(); ++r) {
        const DownloadRow& row = model_->Row(r);
        rows.push_back({model_->JobAt(r), row.state, row.receivedBytes, row.totalBytes});
    }
    const BatchReport report = batch_->Next(rows);
    desktop_->UpdateProgress(report.progress, report.unfinished);
}

void DownloadsWindow::PlayRow(const QModelIndex& index) {
    if (!index.isValid() || model_->Row(index.row()).state != JobState::kComplete) {
        return;
    }
    const QString file = model_->FileOf(index.row());
    if (QFileInfo::exists(file)) {
        emit PlayFile(file);
    }
}

void DownloadsWindow::showEvent(QShowEvent* event) {
    // Left to the window manager, it may come up centred over the list being clicked.
    if (!placed_ && parentWidget() != nullptr) {
        placed_ = true;
        // The track list and the category box stay in sight; the player's side may be covered.
        const QWidget* owner = parentWidget();
        std::vector<QRect> keepClear;
        for (const char* name : {"trackList", "categoryCombo"}) {
            if (const auto* part = owner->findChild<const QWidget*>(name)) {
                keepClear.emplace_back(part->mapToGlobal(QPoint(0, 0)), part->size());
            }
        }
        setGeometry(PlaceBeside(owner->frameGeometry(), keepClear, size(), minimumSize(),
                                owner->screen()->availableGeometry()));
    }
    // The rows kept only their states while hidden; now every figure is brought up to date.
    Tick();
    if (model_->rowCount() > 0) {
        emit model_->dataChanged(
            model_->index(0, 0),
            model_->index(model_->rowCount() - 1, DownloadsModel::kColumnCount - 1));
    }
    QWidget::showEvent(event);
}

void DownloadsWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kWindowBackground);
    painter.setPen(kWindowBorder);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

std::vector<JobId> DownloadsWindow::SelectedJobs() const {
    // Ids first: an action may change the rows under the selection.
    std::vector<JobId> jobs;
    for (const int row : view_->SelectedRows()) {
        jobs.push_back(model_->JobAt(row));
    }
    return jobs;
}

void DownloadsWindow::UpdateButtons() {
    bool anyFile = false;
    bool anyUnfinished = false;
    bool anyFailed = false;
    bool anyEnded = false;
    bool anyToName = false;
    for (const QModelIndex& index : view_->selectionModel()->selectedRows()) {
        const JobState state = model_->Row(index.row()).state;
        const DownloadRecord* record = model_->RecordAt(index.row());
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
    nameButton_->setEnabled(anyToName && !namer_->Busy());
}

void DownloadsWindow::ShowMenu(const QPoint& at) {
    if (view_->selectionModel()->selectedRows().isEmpty()) {
        return;
    }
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
        QAction* action = menu.addAction(button->text(), button, &QPushButton::click);
        action->setShortcut(*keys);
        action->setEnabled(button->isEnabled());
    }
    QAction* copy =
        menu.addAction(QString::fromUtf8("复制文件"), view_, &DownloadsView::CopySelectedFiles);
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(!model_->CompletedFiles(view_->SelectedRows()).isEmpty());
    menu.exec(at);
}

void DownloadsWindow::OpenFolders() {
    QStringList files;
    for (const int row : view_->SelectedRows()) {
        const QString file = model_->FileOf(row);
        if (!file.isEmpty() && !files.contains(file)) {
            files.push_back(file);
        }
    }
    if (!files.isEmpty()) {
        showFiles_(files);
    }
}

void DownloadsWindow::CancelSelected() {
    for (const JobId job : SelectedJobs()) {
        if (CancelJob(context_.state.downloadEngine, job)) {
            announcer_->Follow(job);
        }
    }
    Tick();
    UpdateButtons();
}

void DownloadsWindow::RetrySelected() {
    for (const JobId job : SelectedJobs()) {
        if (GetJobInfo(context_.state.downloadEngine, job).state == JobState::kFailed &&
            RetryDownload(context_, job)) {
            announcer_->Follow(job);
        }
    }
    Tick();
    UpdateButtons();
}

void DownloadsWindow::ClearSelected() {
    const int current = view_->currentIndex().row();
    if (ClearDownloads(context_.state, SelectedJobs()) == 0) {
        return;
    }
    Tick();
    // The rows started over: the cursor stays near where it was, for the keyboard.
    if (model_->rowCount() > 0) {
        const int row = std::clamp(current, 0, model_->rowCount() - 1);
        view_->selectionModel()->setCurrentIndex(
            model_->index(row, DownloadsModel::kName),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

}  // namespace djfetch

namespace djfetch {

void DownloadsWindow::NameSelected() {
    if (namer_->Busy()) {
        announcer_->Say(QStringLiteral("正在按曲名命名，请稍候"));
        return;
    }
    // The names as the list shows them (markup dropped, references decoded), in the core's path
    // form, so that a character outside GBK survives.
    std::vector<std::pair<JobId, ::djfetch::Text>> shown;
    QHash<JobId, QString> names;
    for (const int row : view_->SelectedRows()) {
        const QString name = model_->ShownName(row);
        const QByteArray utf8 = name.toUtf8();
        shown.emplace_back(
            model_->JobAt(row),
            Utf8ToGb18030(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size()))));
        names.insert(model_->JobAt(row), name);
    }
    std::vector<NamingRow> rows = PlanNaming(context_.state, shown);
    if (rows.empty()) {
        announcer_->Say(QStringLiteral("选中的行没有可按曲名命名的已完成下载"));
        return;
    }
    QStringList rowNames;
    for (const NamingRow& row : rows) {
        rowNames.append(names.value(row.jobId));
    }
    namer_->Start(std::move(rows),
                  [this, rowNames](std::vector<NamedRow> named) { FinishNaming(named, rowNames); });
    UpdateButtons();
}

void DownloadsWindow::FinishNaming(const std::vector<NamedRow>& named, const QStringList& names) {
    int done = 0;
    QStringList problems;
    for (size_t i = 0; i < named.size(); ++i) {
        const NamingOutcome& outcome = named[i].outcome;
        ApplyNaming(context_.state, named[i].jobId, outcome);
        const QString name = names.value(static_cast<qsizetype>(i));
        if (outcome.rename == RenameOutcome::kFailed) {
            problems.append(QStringLiteral("%1 未能命名：%2")
                                .arg(name, ToQString(FileErrorText(outcome.error))));
            continue;
        }
        ++done;
        if (outcome.tags.outcome != TagOutcome::kWritten) {
            problems.append(name + QStringLiteral(" ") + ToQString(NamingNote(outcome)));
        }
    }
    QStringList parts;
    if (done > 0) {
        parts.append(QStringLiteral("已按曲名命名 %1 个文件").arg(done));
    }
    parts.append(problems);
    announcer_->Say(parts.join(QStringLiteral("；")));
    Tick();
    UpdateButtons();
    UpdateDetails();
}

}  // namespace djfetch
