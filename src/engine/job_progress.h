#pragma once
// The figures a running job publishes: written by the job's thread, read by any thread at any
// moment without a lock.

#include <atomic>
#include <cstdint>

#include "engine/job_status.h"

namespace djfetch {

struct JobProgress {
    // Distinct bytes of the job written to the file; back to 0 only when the job starts over
    // for a file that changed on the server.
    std::atomic<int64_t> receivedBytes{0};
    std::atomic<int64_t> speed{0};        // rate figure (see SpeedMeter)
    std::atomic<int64_t> totalBytes{-1};  // the file's size once known, else -1
    std::atomic<JobState> state{JobState::kIdle};
    std::atomic<JobError> error{JobError::kNone};
    std::atomic<int32_t> httpStatus{0};  // the latest error status the server answered
    // Running, and waiting for the machine's network to come back (network_watch.h).
    std::atomic<bool> waitingForNetwork{false};

    // A new job: nothing received, size unknown, running.
    void Restart() {
        receivedBytes.store(0);
        speed.store(0);
        totalBytes.store(-1);
        error.store(JobError::kNone);
        httpStatus.store(0);
        waitingForNetwork.store(false);
        state.store(JobState::kRunning);
    }

    // Asked for and waiting for a transfer place: nothing received, size unknown.
    void Queue() {
        receivedBytes.store(0);
        speed.store(0);
        totalBytes.store(-1);
        error.store(JobError::kNone);
        httpStatus.store(0);
        waitingForNetwork.store(false);
        state.store(JobState::kQueued);
    }

    // The job ended: the received count stays where it stopped; so does the speed of a
    // completed job (its last figure), while a failed one reads 0.
    void Finish(JobState endState, JobError endError) {
        if (endState != JobState::kComplete) {
            speed.store(0);
        }
        error.store(endError);
        waitingForNetwork.store(false);
        state.store(endState);
    }
};

}  // namespace djfetch
