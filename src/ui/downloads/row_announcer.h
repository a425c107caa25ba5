#pragma once
// What the downloads window says to a screen reader by itself. Orca speaks a changed row only
// where the focus is and no notice comes while our windows are active, so the outcome of a row
// the user retried or cancelled, or of the row with the focus, is announced as the main
// window announces its outcomes: a notification object ("downloadsNotice", its role from
// AccessibleWithRole) shown with the text, which Orca speaks wherever the focus is.

#include <QObject>
#include <QString>
#include <unordered_set>
#include <vector>

#include "engine/download_engine.h"

class QWidget;

namespace djfetch {

class DownloadsModel;

class RowAnnouncer : public QObject {
    Q_OBJECT

public:
    explicit RowAnnouncer(QWidget& window);

    // The user acted on `job`: how it ends is announced.
    void Follow(JobId job);

    // Announces, in one message, the ends among `ended` of rows the user acted on and of the
    // row with the focus (`focused`, kNoJob when the list does not have it).
    void RowsEnded(const std::vector<JobId>& ended, const DownloadsModel& model, JobId focused);

    // Announces the row `row` of `model`: where it stands in the list, its name and state.
    void ReadRow(const DownloadsModel& model, int row);

    // Announces `text`; the same text twice is announced twice.
    void Say(const QString& text);

private:
    QWidget* notice_;
    std::unordered_set<JobId> followed_;
};

}  // namespace djfetch
