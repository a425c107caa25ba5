// 按曲名命名 in the downloads window: which selected rows are named, and what the window says and
// shows once the namer has handed their outcomes back.

#include <QHash>
#include <utility>

#include "app/site_config.h"
#include "download/download_naming.h"
#include "text/charset.h"
#include "ui/downloads/downloads_model.h"
#include "ui/downloads/downloads_view.h"
#include "ui/downloads/downloads_window.h"
#include "ui/downloads/row_announcer.h"
#include "ui/downloads/track_namer.h"
#include "ui/skin/qt_text.h"

namespace djfetch {

namespace {

// The problems the line under the list shows; the rest are counted, and each row says its own.
constexpr int kShownProblems = 3;

struct NamingReport {
    QString said;   // all of it, for the screen reader
    QString shown;  // the line under the list
};

// What a batch did, in one sentence: how many files were named, how many got their tags in a
// second pass, and each row that failed and why.
NamingReport Report(const std::vector<NamedRow>& named, const QStringList& names) {
    int renamed = 0;
    int tagged = 0;
    QStringList problems;
    for (size_t i = 0; i < named.size(); ++i) {
        const NamingOutcome& outcome = named[i].outcome;
        const QString name = names.value(static_cast<qsizetype>(i));
        if (outcome.rename == RenameOutcome::kFailed) {
            problems.append(QStringLiteral("%1 未能命名：%2")
                                .arg(name, ToQString(FileErrorText(outcome.error))));
            continue;
        }
        const QString note = ToQString(NamingNote(outcome));
        if (!note.isEmpty()) {
            problems.append(name + QStringLiteral(" ") + note);
        }
        if (!named[i].tagsOnly) {
            ++renamed;
        } else if (outcome.tags.outcome == TagOutcome::kWritten) {
            ++tagged;
        }
    }
    QStringList parts;
    if (renamed > 0) {
        parts.append(QStringLiteral("已按曲名命名 %1 个文件").arg(renamed));
    }
    if (tagged > 0) {
        parts.append(QStringLiteral("已为 %1 个文件补写标签").arg(tagged));
    }
    QStringList shown = parts;
    shown.append(problems.mid(0, kShownProblems));
    if (problems.size() > kShownProblems) {
        shown.append(
            QStringLiteral("另有 %1 个文件未能完成，见各行").arg(problems.size() - kShownProblems));
    }
    parts.append(problems);
    return {parts.join(QStringLiteral("；")), shown.join(QStringLiteral("；"))};
}

}  // namespace

void DownloadsWindow::NameSelected() {
    if (namer_->Busy()) {
        announcer_->Say(QStringLiteral("正在按曲名命名，请稍候"));
        return;
    }
    ShowOutcome(QString());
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
        const QString nothing = QStringLiteral("选中的行没有可按曲名命名的已完成下载");
        announcer_->Say(nothing);
        ShowOutcome(nothing);
        return;
    }
    QStringList rowNames;
    for (const NamingRow& row : rows) {
        rowNames.append(names.value(row.jobId));
    }
    ShowOutcome(QStringLiteral("正在按曲名命名 %1 个文件…").arg(rows.size()));
    namer_->Start(std::move(rows),
                  [this, rowNames](std::vector<NamedRow> named) { FinishNaming(named, rowNames); });
    UpdateButtons();
}

void DownloadsWindow::FinishNaming(const std::vector<NamedRow>& named, const QStringList& names) {
    for (const NamedRow& row : named) {
        ApplyNaming(context_.state, row.jobId, row.outcome);
    }
    const NamingReport report = Report(named, names);
    announcer_->Say(report.said);
    Tick();
    UpdateButtons();
    ShowOutcome(report.shown);
}

void DownloadsWindow::RemoveLeftoverCopies() {
    namer_->RemoveLeftovers(Gb18030ToUtf8(DownloadFolder(context_.config)));
}

}  // namespace djfetch
