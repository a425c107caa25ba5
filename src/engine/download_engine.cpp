/*
 * The engine behind the slot is a JobQueue that does the work and a mutex that lets one changing
 * call run at a time. An atomic pointer names the progress that the queries read without that
 * mutex. Start and Retry check the URL and save path, settle a clash with an active job for the
 * same file, check the target and then queue. A refused request still gets a record of its own.
 * The free functions give fixed empty answers on an empty slot and otherwise forward to the
 * engine. StartTransfer alone creates the engine.
 */
#include "engine/download_engine.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/engine_seams.h"
#include "engine/job_progress.h"
#include "engine/job_queue.h"
#include "engine/save_target.h"
#include "engine/thread_starter.h"
#include "text/charset.h"
#include "text/text_primitives.h"

namespace djfetch {
namespace {

// The thread starter used when the seams name none.
std::thread StartStdThread(std::function<void()> body) {
    return std::thread(std::move(body));
}

}  // namespace

class DownloadEngine {
public:
    // A missing startThread falls back to StartStdThread; the other seams pass through as given.
    explicit DownloadEngine(EngineSeams seams)
        : jobs_(seams.startThread ? std::move(seams.startThread) : StartStdThread,
                std::move(seams.storeLoaded), std::move(seams.handshaken), std::move(seams.clock),
                std::move(seams.socketGate)) {}
    // StopAll runs in the destructor body, while jobs_, idle_ and current_ still exist.
    ~DownloadEngine() { jobs_.StopAll(); }
    DownloadEngine(const DownloadEngine&) = delete;
    DownloadEngine& operator=(const DownloadEngine&) = delete;

    bool Start(const DownloadParams& params, bool follow, JobId* jobId) {
        std::lock_guard control(controlMutex_);
        jobs_.Reap();
        const Text url = TextFromBytes(params.sourceUrl);
        std::optional<SaveTarget> target;
        // On a bad URL or save path the request is recorded as refused and false comes back. With
        // `follow`, the queries then read that refused record.
        if (JobError error = Validate(params, target); error != JobError::kNone) {
            return Refuse(params, error, follow, jobId);
        }
        if (JobRecord* active = jobs_.ActiveFor(target->file)) {
            // Same URL, or an older request: no new job. True comes back and the active job is
            // published.
            if (active->url == url || !follow) {
                // That file is on its way (or waits for its turn) already, or an older request
                // meets a newer one for the same name: the newer one keeps it.
                Publish(*active, follow, jobId);
                return true;
            }
            // Another file under the same name: the newest request wins. The older job ends
            // (its part file removed, its record saying it was replaced) before the new one
            // may create the same part file.
            jobs_.Cancel(active->id, JobError::kReplaced);
        }
        // This is checked only after any older job under the name was cancelled.
        if (JobError error = CheckTarget(*target, params.replaceExisting != 0);
            error != JobError::kNone) {
            return Refuse(params, error, follow, jobId);
        }
        JobRecord* record = nullptr;
        const bool started = jobs_.AddQueued(params, std::move(*target), record);
        // The record AddQueued hands back is published whatever AddQueued returned.
        Publish(*record, follow, jobId);
        return started;
    }

    void Forget(JobId id) {
        std::lock_guard control(controlMutex_);
        jobs_.Forget(id);
    }

    bool Cancel(JobId id) {
        std::lock_guard control(controlMutex_);
        jobs_.Reap();
        return jobs_.Cancel(id);
    }

    bool Retry(JobId id) {
        std::lock_guard control(controlMutex_);
        jobs_.Reap();  // a failed job's thread is joined from here on
        JobRecord* record = jobs_.Find(id);
        // Cancelled and replaced jobs also end in kFailed, so they pass this check as well.
        if (!record || record->progress.state.load() != JobState::kFailed) {
            return false;
        }
        std::optional<SaveTarget> target;
        JobError error = Validate(record->params, target);
        if (error == JobError::kNone) {
            if (jobs_.ActiveFor(target->file)) {
                return false;  // a newer job has the name: the record stays as it ended
            }
            error = CheckTarget(*target, record->params.replaceExisting != 0);
        }
        if (error != JobError::kNone) {
            // The record is marked failed again, now with the new refusal's reason.
            record->progress.Finish(JobState::kFailed, error);
            return false;
        }
        return jobs_.Requeue(*record, std::move(*target));
    }

    JobQueue& Jobs() { return jobs_; }
    // The query side never takes controlMutex_; it reads whatever pointer was stored last.
    const JobProgress& Progress() const { return *current_.load(); }

private:
    static JobError Validate(const DownloadParams& params, std::optional<SaveTarget>& target) {
        const Text url = TextFromBytes(params.sourceUrl);
        if (!StartsWith(url, "http://", true) && !StartsWith(url, "https://", true)) {
            return JobError::kBadUrl;
        }
        target = ParseSaveTarget(params.savePath);
        return target ? JobError::kNone : JobError::kBadTarget;
    }

    bool Refuse(const DownloadParams& params, JobError error, bool follow, JobId* jobId) {
        // The refused request gets a record of its own, so `jobId` and the queries can name it.
        Publish(jobs_.AddRefused(params, error), follow, jobId);
        return false;
    }

    // The queries answer for the job published last.
    void Publish(const JobRecord& record, bool follow, JobId* jobId) {
        // Only a following request moves the queries; `jobId` is filled either way.
        if (follow) {
            current_.store(&record.progress);
        }
        if (jobId) {
            *jobId = record.id;
        }
    }

    std::mutex controlMutex_;  // the calls that change jobs, one at a time
    JobQueue jobs_;
    const JobProgress idle_;  // what the queries read before the first job
    // Starting at idle_ means Progress always has a JobProgress to read, even before the first
    // job.
    std::atomic<const JobProgress*> current_{&idle_};
};

// Defined here, where DownloadEngine is a complete type.
void DownloadEngineDeleter::operator()(DownloadEngine* engine) const {
    std::default_delete<DownloadEngine>()(engine);
}

void InstallEngine(DownloadEngineSlot& slot, EngineSeams seams) {
    // reset destroys any engine already in the slot, and its destructor stops that engine's jobs.
    slot.reset(new DownloadEngine(std::move(seams)));
}

void InstallEngine(DownloadEngineSlot& slot, ThreadStarter starter) {
    EngineSeams seams;
    seams.startThread = std::move(starter);
    InstallEngine(slot, std::move(seams));
}

bool StartTransfer(DownloadEngineSlot& slot, const DownloadParams& params, bool follow,
                   JobId* jobId) {
    if (!slot) {
        // The engine is created lazily on the first start, with default seams.
        InstallEngine(slot, EngineSeams{});
    }
    return slot->Start(params, follow, jobId);
}

int64_t GetSpeed(const DownloadEngineSlot& slot) {
    return slot ? slot->Progress().speed.load() : 0;
}

int64_t GetReceivedBytes(const DownloadEngineSlot& slot) {
    return slot ? slot->Progress().receivedBytes.load() : 0;
}

JobState GetJobState(const DownloadEngineSlot& slot) {
    return slot ? slot->Progress().state.load() : JobState::kIdle;
}

JobError GetJobError(const DownloadEngineSlot& slot) {
    return slot ? slot->Progress().error.load() : JobError::kNone;
}

int32_t GetHttpStatus(const DownloadEngineSlot& slot) {
    return slot ? slot->Progress().httpStatus.load() : 0;
}

Text PartFilePath(const Text& savePath) {
    const std::optional<SaveTarget> target = ParseSaveTarget(savePath);
    return target ? Utf8ToGb18030(target->partFile.string()) : Text();
}

int64_t GetTotalBytes(const DownloadEngineSlot& slot) {
    return slot ? slot->Progress().totalBytes.load() : -1;
}

bool WaitingForNetwork(const DownloadEngineSlot& slot) {
    // This holds only while the job is running, so a flag left set on an ended job reads false.
    return slot && slot->Progress().state.load() == JobState::kRunning &&
           slot->Progress().waitingForNetwork.load();
}

void ForgetJob(DownloadEngineSlot& slot, JobId id) {
    if (slot) {
        slot->Forget(id);
    }
}

std::vector<JobId> GetJobIds(const DownloadEngineSlot& slot) {
    return slot ? slot->Jobs().Ids() : std::vector<JobId>();
}

JobInfo GetJobInfo(const DownloadEngineSlot& slot, JobId id) {
    return slot ? slot->Jobs().Info(id) : JobInfo();
}

bool CancelJob(DownloadEngineSlot& slot, JobId id) {
    // An empty slot gives false, as does RetryJob.
    return slot && slot->Cancel(id);
}

bool RetryJob(DownloadEngineSlot& slot, JobId id) {
    return slot && slot->Retry(id);
}

void Destroy(DownloadEngineSlot& slot) {
    // The engine's destructor runs StopAll before the slot is empty.
    slot.reset();
}

}  // namespace djfetch
