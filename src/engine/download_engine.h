#pragma once
// The multi-connection download engine behind a one-word slot, and the four operations the
// window uses on it. The slot starts empty; the first StartTransfer creates the engine.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/download_params.h"
#include "engine/job_status.h"

namespace djfetch {

class DownloadEngine;

// Names one job of an engine for the engine's whole life; ids grow in the order asked for.
using JobId = int64_t;
inline constexpr JobId kNoJob = 0;

// One job as it stood at one moment. An unknown id or an empty slot gives the empty value.
struct JobInfo {
    JobId id = kNoJob;
    JobState state = JobState::kIdle;
    JobError error = JobError::kNone;
    int32_t httpStatus = 0;          // the latest error status (400 and up), 0 when none
    int64_t receivedBytes = 0;       // as GetReceivedBytes, for this job
    int64_t totalBytes = -1;         // -1 until the server announced the size
    int64_t speed = 0;               // as GetSpeed, for this job
    bool waitingForNetwork = false;  // as WaitingForNetwork, for this job
    Text savePath;                   // as asked for (GB18030)
    Text sourceUrl;
};

// Lets the slot be held where the engine's definition is not visible.
struct DownloadEngineDeleter {
    void operator()(DownloadEngine* engine) const;
};
using DownloadEngineSlot = std::unique_ptr<DownloadEngine, DownloadEngineDeleter>;

// Starts the job the record describes and returns at once; the transfer runs on a thread of
// its own. At most kMaxTransferringJobs (connection_budget.h) jobs transfer at once: a later job
// waits (kQueued: no connection, no thread, nothing on disk) until one of them completes, fails
// or is cancelled, and jobs start in the order asked for. The job writes the hidden part file
// ".<name>.part" beside the target and renames it over the target only when complete: a file
// already under the target name stays as it was until then, and a failed or cancelled job touches
// only its part file (a cancelled one removes it; a failed one keeps it for RetryJob, see below).
// Jobs already running go on beside the new one, and the queries below answer
// for the newest. A request for a target that a queued or running job is fetching from the same URL
// starts nothing and follows that job; from another URL, it ends that job (kFailed, kReplaced;
// its part file removed) and starts. Returns false when the job was refused (not an http or https
// URL, no plain file name, folder or part file not writable, no thread to run it); a refused job
// leaves nothing on disk but the folder. These refusals come at once, also for a job that has to
// wait; a waiting job whose start fails later (its folder gone, no thread) fails then, with the
// reason. With `follow` false the request is an older one than the job the queries follow: its job
// runs all the same, but the queries stay where they are, and a queued or running job for the
// same target (whatever its URL) keeps it: the request then starts nothing.
// `jobId`, when given, receives the id of the job that serves the request: the new job, the
// job it follows, or the record of a refused request (failed, with the refusal's reason).
bool StartTransfer(DownloadEngineSlot& slot, const DownloadParams& params, bool follow = true,
                   JobId* jobId = nullptr);

// A rate figure, the bytes that arrived over about the last second: divided by 250 it is KiB
// per second. 0 on an
// empty slot and after a failure; a completed job keeps its last figure.
// Safe from any thread at any moment.
int64_t GetSpeed(const DownloadEngineSlot& slot);

// Distinct bytes of the newest job written to its file; never goes down within a job (but for
// once back to 0 when the file changed on the server and the job started over for the new
// version) and stops where it was when the job ends. 0 on an empty slot.
// Safe from any thread at any moment.
int64_t GetReceivedBytes(const DownloadEngineSlot& slot);

// The newest job's state and, when it failed, why; kIdle and kNone on an empty slot. The
// window shows a failed job's reason from these. A job that waits for its turn is kQueued,
// with 0 received and a total of -1.
JobState GetJobState(const DownloadEngineSlot& slot);
JobError GetJobError(const DownloadEngineSlot& slot);

// The latest error status (400 and up) the server gave the newest job, 0 when none.
int32_t GetHttpStatus(const DownloadEngineSlot& slot);

// Where a job for `savePath` writes until it is complete: the hidden part file beside the
// target, renamed over it at the end. A GB18030 path like `savePath`; empty when `savePath`
// names no plain file.
Text PartFilePath(const Text& savePath);

// The newest job's file size once the server announced it; -1 before or when it never does.
int64_t GetTotalBytes(const DownloadEngineSlot& slot);

// The newest job runs and waits for the machine's network to come back: connections failed for
// want of one (no route, names that resolved no longer resolving, connections unanswered while
// no host answers anything) and nothing arrived since. Such a job keeps what it has and waits
// however long; it goes on by itself once any host answers again.
bool WaitingForNetwork(const DownloadEngineSlot& slot);

// The ids of this engine's jobs, in the order they were asked for (refused requests included).
// Empty on an empty slot. Safe from any thread at any moment, as are the three calls below.
std::vector<JobId> GetJobIds(const DownloadEngineSlot& slot);

// The job `id` as it stands now.
JobInfo GetJobInfo(const DownloadEngineSlot& slot, JobId id);

// Stops a queued or running job (kFailed, kCancelled) and removes its part file; a complete
// file already under its name stays. True only when the job ended cancelled: false when `id`
// is unknown, the job had ended, or it completed before it saw the cancel.
bool CancelJob(DownloadEngineSlot& slot, JobId id);

// A job that failed on its own (not cancelled, not replaced) keeps its part file for the
// engine's life: RetryJob goes on from its bytes when the server still has the same version
// (the same ETag, else the same Last-Modified, and the same size), else starts from zero.
// CancelJob, ForgetJob and Destroy remove it; nothing is kept between runs.

// The row of the ended job `id` is gone: what it kept for a retry goes.
void ForgetJob(DownloadEngineSlot& slot, JobId id);

// Starts a failed or cancelled job again from its record under the same id, through the
// queue. False when `id` is unknown, the job has not failed, or the new start was refused
// (its record then says why). While another queued or running job holds the same target, the
// retry yields to it: false, and the record stays as it ended. The four queries above keep
// following the job they follow.
bool RetryJob(DownloadEngineSlot& slot, JobId id);

// Cancels every queued or running job (removing their part files), joins the engine's threads
// and empties the slot. Nothing on an empty slot.
void Destroy(DownloadEngineSlot& slot);

}  // namespace djfetch
