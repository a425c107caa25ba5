#pragma once
// One download job from the first request to a complete file (or to nothing on disk): learns
// the size from the first answer, cuts the file into ranges, runs one connection per range on
// a libcurl multi handle, lets a free connection take half of the largest rest, and retries
// failed ranges from their last written byte with back-off.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/connection_settings.h"
#include "engine/curl_handles.h"
#include "engine/download_params.h"
#include "engine/job_progress.h"
#include "engine/output_file.h"
#include "engine/range_connection.h"
#include "engine/save_target.h"
#include "engine/segment_plan.h"
#include "engine/speed_meter.h"

namespace djfetch {

class DownloadJob {
public:
    // `progress` must outlive the job; the job publishes into it from Run's thread.
    DownloadJob(const DownloadParams& params, SaveTarget target, JobProgress& progress);
    ~DownloadJob();
    DownloadJob(const DownloadJob&) = delete;
    DownloadJob& operator=(const DownloadJob&) = delete;

    bool Valid() const { return multi_ != nullptr; }

    // Runs the job to its end on the calling thread; the end state is in the progress record.
    void Run();

    // From any thread: makes Run stop soon, removing the incomplete file.
    void Cancel();

private:
    using Clock = std::chrono::steady_clock;
    enum class Mode {
        kProbing,  // the first request is out; size and range support unknown
        kRanged,   // size known, ranges honoured: several connections
        kSingle,   // ranges ignored or size unknown: one connection from byte 0
    };

    HeadVerdict Judge(RangeConnection& connection, const ResponseHead& head);
    HeadVerdict AcceptFirstAnswer(RangeConnection& connection, Mode mode, int64_t total,
                                  int64_t bodyOffset, int64_t bodyEnd);
    void StartConnection(ByteRange range, int failures);
    void Retire(RangeConnection& connection, CURLcode code, Clock::time_point now);
    void ReadFinishedTransfers(Clock::time_point now);
    void Housekeeping(Clock::time_point now);
    void FillFreeSlots(Clock::time_point now);
    bool StealFor(Clock::time_point now);
    void Complete();
    void Fail(JobError error);
    void RemoveAllConnections();
    int PollTimeoutMs(Clock::time_point now) const;

    ConnectionSettings settings_;
    SaveTarget target_;
    JobProgress& progress_;
    int32_t threadCount_;
    int64_t minSegment_;
    int maxFailures_;
    std::chrono::milliseconds retryDelay_;

    CurlMulti multi_;
    std::atomic<bool> cancelled_{false};
    OutputFile file_;
    SegmentPlan plan_;
    std::vector<std::unique_ptr<RangeConnection>> connections_;
    Mode mode_ = Mode::kProbing;
    int64_t total_ = -1;
    int connectionLimit_ = 1;
    bool ended_ = false;
    SpeedMeter speedMeter_;
    Clock::time_point lastSample_;
};

}  // namespace djfetch
