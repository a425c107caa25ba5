#pragma once
// One download job from the first request to a complete file (or to nothing on disk): writes a
// part file beside the target and renames it over the target once complete; learns the size
// and the file's validator from the first answer, cuts the file into ranges, runs one
// connection per range on a libcurl multi handle, lets a free connection take half of the
// largest rest (or race a silent one for its rest at the end), lets an answer that reaches its
// range's end go on into the next range while that one's request is unanswered, follows the
// server's connection limit (connection_rules.h says when an unanswered connection is queued),
// and retries failed ranges from their last written byte: at once after progress, with back-off
// otherwise. A file that changes on the server is started over once. While the machine has no
// network (network_watch.h) it waits for it however long, keeping what it has; a job that
// fails keeps its part file and what is missing in it for a retry in the same run.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/connection_budget.h"
#include "engine/connection_limit.h"
#include "engine/connection_rules.h"
#include "engine/connection_settings.h"
#include "engine/curl_handles.h"
#include "engine/download_params.h"
#include "engine/job_progress.h"
#include "engine/kept_part.h"
#include "engine/network_watch.h"
#include "engine/output_file.h"
#include "engine/range_connection.h"
#include "engine/save_target.h"
#include "engine/segment_plan.h"
#include "engine/speed_meter.h"
#include "engine/tls_share.h"

namespace djfetch {

// A connection the host turned away (429, 503, or closed before any answer).
struct HostRefusal {
    int othersOpen = 0;  // this engine's other connections open to the host at that moment
    std::chrono::steady_clock::duration retryAfter{};  // what the host asked for, within bounds
};

class DownloadJob {
public:
    // `progress`, `budget`, `tls` and `network` must outlive the job; the job publishes into
    // `progress` from Run's thread, counts its connections in `budget`, shares TLS through
    // `tls` and tells `network` what it hears from hosts (and takes its clock from there).
    DownloadJob(const DownloadParams& params, SaveTarget target, JobProgress& progress,
                ConnectionBudget& budget, TlsShare& tls, NetworkWatch& network);
    ~DownloadJob();
    DownloadJob(const DownloadJob&) = delete;
    DownloadJob& operator=(const DownloadJob&) = delete;

    bool Valid() const { return multi_ != nullptr; }

    // Before Open: the job goes on from what an earlier attempt kept, when the server still
    // has the same version of the file (else it starts from zero).
    void GoOnFrom(KeptPart part) { resume_ = std::move(part); }
    // After Open: what the job goes on from; nullopt when it starts from zero.
    const std::optional<KeptPart>& Resuming() const { return resume_; }

    // Creates the empty part file beside the target (a stale one is replaced), or opens the
    // kept one to go on with. Before Run.
    JobError Open();

    // After Run, for a job that failed on its own (not cancelled or replaced): its part file
    // and what is missing there; nullopt when nothing was kept (the part file is gone then).
    std::optional<KeptPart> TakeKept() { return std::exchange(kept_, std::nullopt); }

    const SaveTarget& Target() const { return target_; }

    // Runs the job to its end on the calling thread; the end state is in the progress record.
    void Run();

    // From any thread: makes Run stop soon, removing the incomplete file; the job then fails
    // with `why`. A job that completed first stays complete.
    void Cancel(JobError why = JobError::kCancelled);

    const std::string& Url() const { return settings_.url; }

private:
    using Clock = std::chrono::steady_clock;
    enum class Mode {
        kProbing,  // the first request is out; size and range support unknown
        kRanged,   // size known, ranges honoured: several connections
        kSingle,   // ranges ignored or size unknown: one connection from byte 0
    };

    // The job's steps (download_job.cpp).
    bool StopIfCancelled();
    void FollowChange(Clock::time_point now);
    void Housekeeping(Clock::time_point now);
    void WatchProgress(Clock::time_point now);
    void CompleteWhenDone();
    void StartOver(Clock::time_point now);
    void Complete();
    void Fail(JobError error);
    void KeepPart(JobError error);
    void Slept(Clock::duration gap);
    void WatchNetwork(Clock::time_point now);
    Clock::time_point Now() const { return network_.Time().Now(); }
    int PollTimeoutMs(Clock::time_point now) const;

    // Answers (job_answers.cpp).
    HeadVerdict Judge(RangeConnection& connection, const ResponseHead& head);
    HeadVerdict Assess(RangeConnection& connection, const ResponseHead& head);
    HeadVerdict AcceptFirstAnswer(RangeConnection& connection, Mode mode, int64_t total,
                                  int64_t bodyOffset, int64_t bodyEnd, const ResponseHead& head);
    HeadVerdict JudgeValidator(const ResponseHead& head);
    HeadVerdict JudgeWholeBody(RangeConnection& connection, int64_t length);
    HeadVerdict WrongRange(const RangeConnection& connection, const ResponseHead& head);
    void DecideRace(RangeConnection& connection);
    HeadVerdict JudgeResumed(RangeConnection& connection, const ResponseHead& head);

    // A host that caps the connections it serves (job_host_cap.cpp).
    HostRefusal RefusalOf(RangeConnection& connection) const;
    bool PutBackAtCap(ByteRange rest, int failures, const HostRefusal& refusal,
                      Clock::time_point now);
    void NoRoomAtHost(ByteRange range, int failures, Clock::time_point now);
    void FollowHostCap();

    // A server that will not serve a range of the file (job_range_fallback.cpp).
    HeadVerdict RangeRefused(const RangeConnection& connection, const ResponseHead& head);
    ByteRange ReadOnFrom(const RangeConnection& connection);

    // Connections (job_connections.cpp).
    bool StartConnection(ByteRange range, int failures);
    void StartFirst(Clock::time_point now);
    void ReadFinishedTransfers(Clock::time_point now);
    void Retire(RangeConnection& connection, CURLcode code, Clock::time_point now);
    void PutBack(ByteRange rest, int failures, bool progressed,
                 const std::optional<HostRefusal>& refusal, bool empty, Clock::time_point now);
    void RememberRefusal(int served, Clock::time_point now);
    void RetireStalled(Clock::time_point now);
    void DropAbandoned();
    void DropQueued(Clock::time_point now);
    void HedgeSilentTail(Clock::time_point now);
    void FillFreeSlots(Clock::time_point now);
    bool StealFor(Clock::time_point now);
    bool WorthSplitting(const RangeConnection& connection, int64_t point,
                        Clock::time_point now) const;
    ByteRange CarryOn(RangeConnection& connection);
    RangeConnection* NextUnanswered(const RangeConnection& connection) const;
    void Remove(RangeConnection& connection);
    std::vector<ConnectionFacts> Facts() const;
    int CountServedLately(Clock::time_point now);
    int CountServed() const;
    int CountWaiting() const;
    bool MayOpen() const;
    void RemoveAllConnections();

    ConnectionSettings settings_;
    SaveTarget target_;
    JobProgress& progress_;
    ConnectionBudget& budget_;
    NetworkWatch& network_;
    std::string host_;
    int32_t threadCount_;
    int64_t minSegment_;
    std::chrono::milliseconds retryDelay_;
    std::chrono::milliseconds idleLimit_;

    CurlMulti multi_;
    std::atomic<JobError> cancelled_{JobError::kNone};  // why Cancel was called
    OutputFile file_;
    SegmentPlan plan_;
    std::vector<std::unique_ptr<RangeConnection>> connections_;
    Mode mode_ = Mode::kProbing;
    int64_t total_ = -1;
    ConnectionLimit limit_;                     // what the server is thought to allow now
    AnswerPace pace_;                           // how long this server takes to answer
    std::deque<Clock::time_point> recentEnds_;  // when ranges ended cleanly, lately
    // The first answer's validator: its ETag, else its Last-Modified (empty: none).
    std::string etag_;
    std::string lastModified_;
    bool changed_ = false;  // an answer came from another version of the file
    // The server refused ranges inside the file: one connection reads on from where the file
    // stands (from when on; `noRange` in the settings once even that was refused).
    bool readingOn_ = false;
    Clock::time_point readingOnSince_;
    int startedOver_ = 0;
    int wrongRanges_ = 0;              // answers for another range than asked for
    int wholeBodiesInARow_ = 0;        // unwanted whole bodies since the last ranged answer
    int64_t arrivedBytes_ = 0;         // body bytes kept, counted as they arrive
    int emptyAnswersInARow_ = 0;       // heads without a body, no body byte between them
    int64_t arrivedAtLastEmpty_ = -1;  // arrivedBytes_ at the latest of them
    bool ended_ = false;
    Clock::time_point lastHousekeeping_;
    SpeedMeter speedMeter_;
    Clock::time_point lastSample_;
    Clock::time_point lastNameCheck_;
    int64_t lastReceived_ = 0;
    bool serverReached_ = false;  // some attempt of this job got an answer
    int unreachableInARow_ = 0;
    Clock::time_point lastProgress_;
    Clock::time_point lastTurn_;      // when the loop last ran (a long gap: the process slept)
    int64_t heardBytes_ = 0;          // arrivedBytes_ when the network was last told
    std::optional<KeptPart> resume_;  // what to go on from, until the first answer
    bool startingAfresh_ = false;     // the kept part was of another version: from zero
    std::optional<KeptPart> kept_;    // what a failure left for a retry
};

}  // namespace djfetch
