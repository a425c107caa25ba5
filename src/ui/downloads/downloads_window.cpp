#include "ui/downloads/downloads_window.h"

#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "ui/downloads/batch_progress.h"
#include "ui/downloads/downloads_model.h"
#include "ui/downloads/downloads_summary.h"
#include "ui/downloads/downloads_view.h"
#include "ui/downloads/row_announcer.h"
#include "ui/downloads/track_namer.h"
#include "ui/downloads/window_placement.h"
#include "ui/skin/artwork.h"
#include "ui/skin/title_bar.h"
#include "ui/skin/window_fonts.h"

namespace djfetch {

namespace {

// A name as long as most on the site, for the opening width.
constexpr char kTypicalName[] = "DJ默涵 - 沸腾的霓虹（Electro House）";
constexpr char kBusySummary[] = "正在下载 3 · 等待 196 · 失败 1 · 已完成 50";
constexpr int kMargin = 8;
constexpr int kOpeningHeight = 380;

}  // namespace

DownloadsWindow::DownloadsWindow(AppContext& context, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint),
      context_(context),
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
    // Selecting or moving to another row is an action: the line shows the current row again.
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        UpdateButtons();
        ShowOutcome(QString());
    });
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { ShowOutcome(QString()); });
    connect(model_, &QAbstractItemModel::dataChanged, this, &DownloadsWindow::UpdateButtons);
    connect(model_, &QAbstractItemModel::modelReset, this, &DownloadsWindow::UpdateButtons);
    UpdateButtons();
    UpdateDetails();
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

void DownloadsWindow::ShowOutcome(const QString& text) {
    outcome_ = text;
    UpdateDetails();
}

void DownloadsWindow::UpdateDetails() {
    if (!outcome_.isEmpty()) {
        details_->setText(outcome_);
        return;
    }
    const int row = view_->currentIndex().row();
    details_->setText(row >= 0 && row < model_->rowCount() ? model_->Details(row) : QString());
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
        QRect keepClear;
        for (const char* name : {"trackList", "categoryCombo"}) {
            if (const auto* part = owner->findChild<const QWidget*>(name)) {
                keepClear |= QRect(part->mapToGlobal(QPoint(0, 0)), part->size());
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

}  // namespace djfetch
