#include "engine/download_engine.h"

#include <deque>
#include <filesystem>
#include <list>
#include <optional>
#include <system_error>
#include <thread>

#include "engine/connection_budget.h"
#include "engine/curl_handles.h"
#include "engine/download_job.h"
#include "engine/job_progress.h"
#include "engine/save_target.h"
#include "engine/thread_starter.h"
#include "text/charset.h"
#include "text/text_primitives.h"

namespace djfetch {
namespace {

// Makes sure the folder exists and that the target name may be used. The file already there,
// if any, stays untouched until the new one is complete.
JobError CheckTarget(const SaveTarget& target, bool replaceExisting) {
    std::error_code error;
    std::filesystem::create_directories(target.folder, error);
    if (error || !std::filesystem::is_directory(target.folder, error)) {
        return JobError::kFileError;
    }
    const auto status = std::filesystem::symlink_status(target.file, error);
    if (!std::filesystem::exists(status)) {
        return JobError::kNone;
    }
    if (!replaceExisting) {
        return JobError::kTargetExists;
    }
    return std::filesystem::is_directory(status) ? JobError::kFileError : JobError::kNone;
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    return a.lexically_normal() == b.lexically_normal();
}

std::thread StartStdThread(std::function<void()> body) {
    return std::thread(std::move(body));
}

}  // namespace

class DownloadEngine {
public:
    explicit DownloadEngine(ThreadStarter starter) : starter_(std::move(starter)) {
        current_.store(&records_.emplace_back());
    }
    ~DownloadEngine() { StopAll(); }
    DownloadEngine(const DownloadEngine&) = delete;
    DownloadEngine& operator=(const DownloadEngine&) = delete;

    bool Start(const DownloadParams& params, bool follow) {
        JoinEnded();
        const Text url = TextFromBytes(params.sourceUrl);
        if (!StartsWith(url, "http://", true) && !StartsWith(url, "https://", true)) {
            return Refuse(JobError::kBadUrl, follow);
        }
        std::optional<SaveTarget> target = ParseSaveTarget(params.savePath);
        if (!target) {
            return Refuse(JobError::kBadTarget, follow);
        }
        for (auto it = running_.begin(); it != running_.end(); ++it) {
            if (it->progress->state.load() != JobState::kRunning ||
                !SameFile(it->job->Target().file, target->file)) {
                continue;
            }
            if (it->job->Url() == url || !follow) {
                // That file is on its way already, or an older request meets a newer one for
                // the same name: the newer one keeps it.
                Publish(it->progress, follow);
                return true;
            }
            // Another file under the same name: the newest request wins. The older job ends
            // (its part file removed) before the new one creates the same part file.
            it->job->Cancel();
            if (it->thread.joinable()) {
                it->thread.join();
            }
            running_.erase(it);
            break;
        }
        if (JobError error = CheckTarget(*target, params.replaceExisting != 0);
            error != JobError::kNone) {
            return Refuse(error, follow);
        }
        EnsureCurlGlobalInit();
        JobProgress& progress = records_.emplace_back();
        auto job = std::make_unique<DownloadJob>(params, std::move(*target), progress, budget_);
        if (!job->Valid()) {
            return Refuse(JobError::kTransferError, follow);
        }
        if (JobError error = job->Open(); error != JobError::kNone) {
            return Refuse(error, follow);
        }
        progress.Restart();
        Publish(&progress, follow);
        std::thread thread;
        try {
            thread = starter_([job = job.get()] { job->Run(); });
        } catch (const std::system_error&) {
            job.reset();  // removes its part file
            progress.Finish(JobState::kFailed, JobError::kTransferError);
            return false;
        }
        running_.push_back(Running{std::move(job), std::move(thread), &progress});
        return true;
    }

    // Cancels every running job (their part files are removed) and joins their threads.
    void StopAll() {
        for (Running& running : running_) {
            running.job->Cancel();
        }
        for (Running& running : running_) {
            if (running.thread.joinable()) {
                running.thread.join();
            }
        }
        running_.clear();
    }

    const JobProgress& Progress() const { return *current_.load(); }

private:
    struct Running {
        std::unique_ptr<DownloadJob> job;
        std::thread thread;
        JobProgress* progress;
    };

    // Joins the threads of jobs that have ended (their files are settled by then).
    void JoinEnded() {
        for (auto it = running_.begin(); it != running_.end();) {
            if (it->progress->state.load() == JobState::kRunning) {
                ++it;
                continue;
            }
            if (it->thread.joinable()) {
                it->thread.join();
            }
            it = running_.erase(it);
        }
    }

    bool Refuse(JobError error, bool follow) {
        JobProgress& progress = records_.emplace_back();
        progress.Finish(JobState::kFailed, error);
        Publish(&progress, follow);
        return false;
    }

    // The queries answer for the job published last.
    void Publish(const JobProgress* progress, bool follow) {
        if (follow) {
            current_.store(progress);
        }
    }

    ThreadStarter starter_;
    ConnectionBudget budget_;
    // One record per job started, kept for the engine's life (a few dozen bytes each): a query
    // may be reading the one it found a moment ago while a new job is published.
    std::deque<JobProgress> records_;
    std::atomic<const JobProgress*> current_{nullptr};
    std::list<Running> running_;
};

void DownloadEngineDeleter::operator()(DownloadEngine* engine) const {
    std::default_delete<DownloadEngine>()(engine);
}

void InstallEngine(DownloadEngineSlot& slot, ThreadStarter starter) {
    slot.reset(new DownloadEngine(std::move(starter)));
}

bool StartTransfer(DownloadEngineSlot& slot, const DownloadParams& params, bool follow,
                   JobId* jobId) {
    if (jobId != nullptr) {
        *jobId = kNoJob;
    }
    if (!slot) {
        InstallEngine(slot, StartStdThread);
    }
    return slot->Start(params, follow);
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

void Destroy(DownloadEngineSlot& slot) {
    slot.reset();
}

}  // namespace djfetch
