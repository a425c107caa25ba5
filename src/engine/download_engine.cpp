#include "engine/download_engine.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

#include "engine/curl_handles.h"
#include "engine/download_job.h"
#include "engine/job_progress.h"
#include "engine/save_target.h"
#include "text/text_primitives.h"

namespace djfetch {
namespace {

// Makes room for the job's file before the job runs, so the progress monitor never measures
// an old file of the same name.
JobError PrepareTarget(const SaveTarget& target, bool replaceExisting) {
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
    if (std::filesystem::is_directory(status) || !std::filesystem::remove(target.file, error)) {
        return JobError::kFileError;
    }
    return JobError::kNone;
}

}  // namespace

class DownloadEngine {
public:
    DownloadEngine() = default;
    ~DownloadEngine() { Stop(); }
    DownloadEngine(const DownloadEngine&) = delete;
    DownloadEngine& operator=(const DownloadEngine&) = delete;

    bool Start(const DownloadParams& params) {
        Stop();
        progress_.Restart();
        const Text url = TextFromBytes(params.sourceUrl);
        if (!StartsWith(url, "http://", true) && !StartsWith(url, "https://", true)) {
            return Refuse(JobError::kBadUrl);
        }
        std::optional<SaveTarget> target = ParseSaveTarget(params.savePath);
        if (!target) {
            return Refuse(JobError::kBadTarget);
        }
        if (JobError error = PrepareTarget(*target, params.replaceExisting != 0);
            error != JobError::kNone) {
            return Refuse(error);
        }
        EnsureCurlGlobalInit();
        job_ = std::make_unique<DownloadJob>(params, std::move(*target), progress_);
        if (!job_->Valid()) {
            job_.reset();
            return Refuse(JobError::kTransferError);
        }
        thread_ = std::thread([job = job_.get()] { job->Run(); });
        return true;
    }

    // Cancels a running job (its incomplete file is removed) and joins its thread.
    void Stop() {
        if (!job_) {
            return;
        }
        job_->Cancel();
        thread_.join();
        job_.reset();
    }

    const JobProgress& Progress() const { return progress_; }

private:
    bool Refuse(JobError error) {
        progress_.Finish(JobState::kFailed, error);
        return false;
    }

    JobProgress progress_;
    std::unique_ptr<DownloadJob> job_;
    std::thread thread_;
};

void DownloadEngineDeleter::operator()(DownloadEngine* engine) const {
    std::default_delete<DownloadEngine>()(engine);
}

bool StartTransfer(DownloadEngineSlot& slot, const DownloadParams& params) {
    if (!slot) {
        slot.reset(new DownloadEngine());
    }
    return slot->Start(params);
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

int64_t GetTotalBytes(const DownloadEngineSlot& slot) {
    return slot ? slot->Progress().totalBytes.load() : -1;
}

void Destroy(DownloadEngineSlot& slot) {
    slot.reset();
}

}  // namespace djfetch
