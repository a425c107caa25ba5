#pragma once
// The progress of the current batch of downloads as the launcher icon shows it: from the first
// download that waits or runs until none does. Each download of the batch counts alike: an
// ended one (also failed or cancelled) as whole, one of known size by its bytes, one whose size
// is not known yet as nothing. A download that starts again or joins the batch late cannot take
// the figure back: it only moves forward until the batch is over.

#include <QtGlobal>
#include <unordered_map>
#include <vector>

#include "engine/download_engine.h"

namespace djfetch {

struct BatchRow {
    JobId job = kNoJob;
    JobState state = JobState::kIdle;
    qint64 receivedBytes = 0;
    qint64 totalBytes = -1;  // -1 while unknown
};

struct BatchReport {
    double progress = 0;  // 0 to 1; 0 once nothing is unfinished
    int unfinished = 0;
};

class BatchProgress {
public:
    // `rows` are all the downloads listed now; rows cleared from the list keep what they had.
    BatchReport Next(const std::vector<BatchRow>& rows);

private:
    std::unordered_map<JobId, double> done_;  // the batch: each download's share done, 0 to 1
    double shown_ = 0;
};

}  // namespace djfetch
