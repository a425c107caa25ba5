/*
 * Next gives one frame of batch progress. It adds every unfinished row to done_ at 0, refreshes
 * the share of each listed batch member, and averages done_. The result never drops below the
 * previous figure. done_ and shown_ reset once no row is unfinished.
 */
#include "ui/downloads/batch_progress.h"

#include <algorithm>

#include "download/download_records.h"

namespace djfetch {

namespace {

// An ended row counts as 1, an unknown size as 0, and otherwise the received share. For example,
// 30 of 120 bytes gives 0.25.
double ShareDone(const BatchRow& row) {
    if (!JobUnfinished(row.state)) {
        return 1;
    }
    if (row.totalBytes <= 0) {
        return 0;
    }
    return std::clamp(double(row.receivedBytes) / double(row.totalBytes), 0.0, 1.0);
}

}  // namespace

BatchReport BatchProgress::Next(const std::vector<BatchRow>& rows) {
    BatchReport report;
    for (const BatchRow& row : rows) {
        if (JobUnfinished(row.state)) {
            ++report.unfinished;
            // try_emplace leaves a known job's share untouched.
            done_.try_emplace(row.job, 0.0);
        }
    }
    if (report.unfinished == 0) {
        done_.clear();
        shown_ = 0;
        return report;
    }
    for (const BatchRow& row : rows) {
        const auto member = done_.find(row.job);
        // Rows that ended before the batch began are not in done_ and are skipped. Members no
        // longer listed keep their last share.
        if (member != done_.end()) {
            member->second = ShareDone(row);
        }
    }
    double sum = 0;
    for (const auto& [job, share] : done_) {
        sum += share;
    }
    // For example, two jobs at 1 and 0 show 0.5. A third joining at 0 averages 0.33, but 0.5 is
    // still shown.
    shown_ = std::max(shown_, sum / double(done_.size()));
    report.progress = shown_;
    return report;
}

}  // namespace djfetch
