#include "engine/job_queue.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "engine/curl_handles.h"

namespace djfetch {
namespace {

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    return a.lexically_normal() == b.lexically_normal();
}

bool IsTransferring(const JobRecord& record) {
    return record.progress.state.load() == JobState::kRunning;
}

}  // namespace

JobRecord& JobQueue::AddRefused(const DownloadParams& params, JobError error) {
    std::lock_guard lock(mutex_);
    JobRecord& record = records_.emplace_back();
    record.id = static_cast<JobId>(records_.size());
    record.params = params;
    record.url = TextFromBytes(params.sourceUrl);
    record.progress.Finish(JobState::kFailed, error);
    return record;
}

bool JobQueue::AddQueued(const DownloadParams& params, SaveTarget target, JobRecord*& record) {
    std::lock_guard lock(mutex_);
    record = &records_.emplace_back();
    record->id = static_cast<JobId>(records_.size());
    record->params = params;
    record->url = TextFromBytes(params.sourceUrl);
    record->target = std::move(target);
    return Enqueue(*record);
}

bool JobQueue::Requeue(JobRecord& record, SaveTarget target) {
    // The run that failed may still be on its way out (its record says failed before its thread
    // lets go of the job): it is joined first, so a record never has two transfers, and a cancel
    // finds the new run, not the old one's empty place.
    std::list<Transfer> earlier;
    {
        std::lock_guard lock(mutex_);
        for (auto it = transfers_.begin(); it != transfers_.end();) {
            auto next = std::next(it);
            if (it->record == &record) {
                earlier.splice(earlier.end(), transfers_, it);
            }
            it = next;
        }
    }
    for (Transfer& transfer : earlier) {
        if (transfer.thread.joinable()) {
            transfer.thread.join();
        }
    }
    std::lock_guard lock(mutex_);
    record.target = std::move(target);
    return Enqueue(record);
}

bool JobQueue::Enqueue(JobRecord& record) {
    record.launchFailed = false;
    record.progress.Queue();
    queue_.push_back(&record);
    Dispatch();
    return !record.launchFailed;
}

JobRecord* JobQueue::ActiveFor(const std::filesystem::path& file) {
    std::lock_guard lock(mutex_);
    for (JobRecord* queued : queue_) {
        if (SameFile(queued->target.file, file)) {
            return queued;
        }
    }
    for (const Transfer& transfer : transfers_) {
        if (IsTransferring(*transfer.record) && SameFile(transfer.record->target.file, file)) {
            return transfer.record;
        }
    }
    return nullptr;
}

bool JobQueue::Cancel(JobId id, JobError why) {
    std::unique_lock lock(mutex_);
    JobRecord* record = FindLocked(id);
    if (!record) {
        return false;
    }
    // A cancelled download keeps nothing for a retry.
    DropKept(*record);
    if (auto queued = std::find(queue_.begin(), queue_.end(), record); queued != queue_.end()) {
        queue_.erase(queued);
        record->progress.Finish(JobState::kFailed, why);
        return true;
    }
    // A job still held by its transfer has not let go of its place: an ended one has none.
    auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& transfer) {
        return transfer.record == record && transfer.job && IsTransferring(*record);
    });
    if (it == transfers_.end()) {
        return false;
    }
    it->job->Cancel(why);  // still there: its thread lets go of it only under the lock
    // Joined without the lock, which the job's end takes to hand its place on. `it` stays
    // valid: only the engine's calls, one at a time, erase transfers.
    lock.unlock();
    if (it->thread.joinable()) {
        it->thread.join();
    }
    lock.lock();
    transfers_.erase(it);
    // The job may have completed (or failed on its own) before it saw the cancel.
    return record->progress.state.load() == JobState::kFailed &&
           record->progress.error.load() == why;
}

void JobQueue::Forget(JobId id) {
    std::lock_guard lock(mutex_);
    if (JobRecord* record = FindLocked(id); record && !IsTransferring(*record)) {
        DropKept(*record);
    }
}

void JobQueue::DropKept(JobRecord& record) {
    if (record.kept) {
        std::error_code ignored;
        std::filesystem::remove(record.kept->partFile, ignored);
        record.kept.reset();
    }
}

void JobQueue::Reap() {
    std::list<Transfer> ended;
    {
        std::lock_guard lock(mutex_);
        for (auto it = transfers_.begin(); it != transfers_.end();) {
            auto next = std::next(it);
            if (!IsTransferring(*it->record)) {
                ended.splice(ended.end(), transfers_, it);
            }
            it = next;
        }
    }
    for (Transfer& transfer : ended) {
        if (transfer.thread.joinable()) {
            transfer.thread.join();
        }
    }
}

void JobQueue::StopAll() {
    std::list<Transfer> all;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (JobRecord* queued : queue_) {
            queued->progress.Finish(JobState::kFailed, JobError::kCancelled);
        }
        queue_.clear();
        for (JobRecord& record : records_) {
            DropKept(record);
        }
        for (Transfer& transfer : transfers_) {
            if (transfer.job) {
                transfer.job->Cancel();
            }
        }
        all.splice(all.end(), transfers_);
    }
    for (Transfer& transfer : all) {
        if (transfer.thread.joinable()) {
            transfer.thread.join();
        }
    }
}

JobRecord* JobQueue::Find(JobId id) {
    std::lock_guard lock(mutex_);
    return FindLocked(id);
}

JobRecord* JobQueue::FindLocked(JobId id) const {
    if (id < 1 || id > static_cast<JobId>(records_.size())) {
        return nullptr;
    }
    return const_cast<JobRecord*>(&records_[static_cast<size_t>(id - 1)]);
}

std::vector<JobId> JobQueue::Ids() const {
    std::lock_guard lock(mutex_);
    std::vector<JobId> ids;
    ids.reserve(records_.size());
    for (const JobRecord& record : records_) {
        ids.push_back(record.id);
    }
    return ids;
}

JobInfo JobQueue::Info(JobId id) const {
    std::lock_guard lock(mutex_);
    const JobRecord* record = FindLocked(id);
    if (!record) {
        return {};
    }
    const JobProgress& progress = record->progress;
    JobInfo info;
    info.id = record->id;
    info.state = progress.state.load();
    info.error = progress.error.load();
    info.httpStatus = progress.httpStatus.load();
    info.receivedBytes = progress.receivedBytes.load();
    info.totalBytes = progress.totalBytes.load();
    info.speed = progress.speed.load();
    info.waitingForNetwork = info.state == JobState::kRunning && progress.waitingForNetwork.load();
    info.savePath = record->params.savePath;
    info.sourceUrl = record->params.sourceUrl;
    return info;
}

void JobQueue::Dispatch() {
    while (!stopping_ && !queue_.empty() && Transferring() < kMaxTransferringJobs) {
        JobRecord* next = queue_.front();
        queue_.pop_front();
        Launch(*next);
    }
}

int JobQueue::Transferring() const {
    return static_cast<int>(
        std::count_if(transfers_.begin(), transfers_.end(),
                      [](const Transfer& transfer) { return IsTransferring(*transfer.record); }));
}

void JobQueue::Launch(JobRecord& record) {
    const auto refuse = [&record](JobError error) {
        record.launchFailed = true;
        record.progress.Finish(JobState::kFailed, error);
    };
    // Checked again: the name may have been taken or the folder removed while it waited.
    if (JobError error = CheckTarget(record.target, record.params.replaceExisting != 0);
        error != JobError::kNone) {
        return refuse(error);
    }
    EnsureCurlGlobalInit();
    auto job = std::make_unique<DownloadJob>(record.params, record.target, record.progress, budget_,
                                             tls_, network_);
    if (!job->Valid()) {
        return refuse(JobError::kTransferError);
    }
    // A retry goes on from what its last run kept; any other job's part under this name is
    // replaced by this one's.
    std::optional<KeptPart> kept = std::exchange(record.kept, std::nullopt);
    for (JobRecord& other : records_) {
        if (other.kept && SameFile(other.kept->partFile, record.target.partFile)) {
            other.kept.reset();
        }
    }
    if (kept) {
        job->GoOnFrom(std::move(*kept));
    }
    if (JobError error = job->Open(); error != JobError::kNone) {
        return refuse(error);
    }
    record.progress.Restart();
    if (const auto& resuming = job->Resuming()) {
        // Shown from the start; back to 0 should the server have another version now.
        record.progress.totalBytes.store(resuming->total);
        record.progress.receivedBytes.store(resuming->Kept());
    }
    Transfer& transfer = transfers_.emplace_back(Transfer{&record, std::move(job), {}});
    try {
        transfer.thread = starter_([this, &transfer] {
            transfer.job->Run();
            OnJobEnded(transfer);
        });
    } catch (const std::system_error&) {
        transfers_.pop_back();  // the job goes, and its part file with it
        refuse(JobError::kTransferError);
    }
}

void JobQueue::OnJobEnded(Transfer& transfer) {
    std::unique_ptr<DownloadJob> ended;
    {
        // The job says it ended before this: it no longer counts as transferring.
        std::lock_guard lock(mutex_);
        ended = std::move(transfer.job);
        transfer.record->kept = ended->TakeKept();
        if (stopping_) {
            DropKept(*transfer.record);  // the engine is going: nothing outlives it
        }
        Dispatch();
    }
    // Its connections and handles go now, not when the thread is joined at the engine's next
    // call: an engine given many jobs at once would run out of descriptors.
}

}  // namespace djfetch
