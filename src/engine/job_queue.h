#pragma once
// The jobs of one engine: a record per job for the engine's life, the queue of jobs waiting
// for one of the few transfer places, and the jobs transferring, each on its own thread. A job
// that ends hands its place to the next one waiting.

#include <deque>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "engine/connection_budget.h"
#include "engine/download_engine.h"
#include "engine/download_job.h"
#include "engine/job_progress.h"
#include "engine/kept_part.h"
#include "engine/network_watch.h"
#include "engine/save_target.h"
#include "engine/thread_starter.h"
#include "engine/tls_share.h"

namespace djfetch {

// One job as asked for. All but `target` and `progress` stay as created; `target` changes
// only under the queue's lock (a retry sets it again).
struct JobRecord {
    JobId id = kNoJob;
    DownloadParams params;
    Text url;           // params.sourceUrl as text
    SaveTarget target;  // empty for a refused request
    // Read by any thread without a lock; a query may hold it for the engine's life.
    JobProgress progress;
    bool launchFailed = false;  // the last start was refused (under the queue's lock)
    // What the last run kept after it failed, for a retry (under the queue's lock).
    std::optional<KeptPart> kept;
};

class JobQueue {
public:
    JobQueue(ThreadStarter starter, TlsShare::StoreLoaded storeLoaded,
             TlsShare::Handshaken handshaken, std::shared_ptr<const EngineClock> clock = nullptr,
             SocketGate socketGate = {})
        : starter_(std::move(starter)),
          tls_(std::move(storeLoaded), std::move(handshaken)),
          network_(std::move(clock), std::move(socketGate)) {}
    ~JobQueue() { StopAll(); }
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // The calls below but Ids, Info and Find change the jobs: the engine makes them one at a
    // time. They may wait for a job's thread; the job threads only take the queue's lock.

    // The record of a refused request: failed with `error`.
    JobRecord& AddRefused(const DownloadParams& params, JobError error);

    // A new job, queued and started at once when a place is free. False when that start was
    // refused (the record says why).
    bool AddQueued(const DownloadParams& params, SaveTarget target, JobRecord*& record);

    // Queues a failed job again, under `target`; false as AddQueued.
    bool Requeue(JobRecord& record, SaveTarget target);

    // The queued or transferring job for `file`, else nullptr.
    JobRecord* ActiveFor(const std::filesystem::path& file);

    // Takes a queued job out of the queue, or cancels a transferring one and waits for its
    // end (its part file is gone by then); the job fails with `why`. True only when the job
    // ended so: false when `id` is unknown, its job had ended, or it completed first. A failed
    // job's kept part goes all the same.
    bool Cancel(JobId id, JobError why = JobError::kCancelled);

    // Removes what the ended job `id` kept for a retry (its row is gone).
    void Forget(JobId id);

    // Joins the threads of jobs that have ended.
    void Reap();

    // Cancels every job, queued or transferring, and joins their threads; starts none after.
    // Every kept part goes.
    void StopAll();

    JobRecord* Find(JobId id);
    std::vector<JobId> Ids() const;
    JobInfo Info(JobId id) const;

private:
    struct Transfer {
        JobRecord* record;
        std::unique_ptr<DownloadJob> job;  // until the job's thread lets go of it at its end
        std::thread thread;
    };

    bool Enqueue(JobRecord& record);      // under the lock
    void Dispatch();                      // under the lock
    void Launch(JobRecord& record);       // under the lock
    int Transferring() const;             // under the lock
    void OnJobEnded(Transfer& transfer);  // on the job's thread, at its end
    JobRecord* FindLocked(JobId id) const;
    static void DropKept(JobRecord& record);  // under the lock

    ThreadStarter starter_;
    ConnectionBudget budget_;
    TlsShare tls_;              // before the jobs, which hold its sessions, and after them
    NetworkWatch network_;      // before the jobs, which tell it what they hear
    mutable std::mutex mutex_;  // guards everything below (progress records are atomic)
    // Never shrinks and never moves a record: queries hold them without the lock.
    std::deque<JobRecord> records_;
    std::deque<JobRecord*> queue_;
    // Threads of jobs, transferring or ended and not joined yet. Only the engine's calls
    // (one at a time) remove entries; a job's end may add one.
    std::list<Transfer> transfers_;
    bool stopping_ = false;
};

}  // namespace djfetch
