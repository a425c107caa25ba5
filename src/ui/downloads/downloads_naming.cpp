// 按曲名命名 in the downloads window: which selected rows are named, and what the window says and
// shows once the namer has handed their outcomes back.

#include <QHash>
#include <utility>

#include "download/download_naming.h"
#include "text/charset.h"
#include "ui/downloads/downloads_model.h"
#include "ui/downloads/downloads_view.h"
#include "ui/downloads/downloads_window.h"
#include "ui/downloads/row_announcer.h"
#include "ui/downloads/track_namer.h"
#include "ui/skin/qt_text.h"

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
