#pragma once
// The multi-connection download engine behind a one-word slot, and the four operations the
// window uses on it. The slot starts empty; the first StartTransfer creates the engine.

#include <cstdint>
#include <memory>

#include "engine/download_params.h"
#include "engine/job_status.h"

namespace djfetch {

class DownloadEngine;

// Lets the slot be held where the engine's definition is not visible.
struct DownloadEngineDeleter {
    void operator()(DownloadEngine* engine) const;
};
using DownloadEngineSlot = std::unique_ptr<DownloadEngine, DownloadEngineDeleter>;

// Starts the job the record describes and returns at once; the transfer runs on the engine's
// threads. A job already running is cancelled first (its incomplete file removed). Returns false
// when the job was refused (not an http or https URL, no plain file name, folder or old file
// not writable); a refused job touches nothing on disk but the folder.
bool StartTransfer(DownloadEngineSlot& slot, const DownloadParams& params);

// A rate figure, smoothed over about a second: divided by 250 it is KiB per second. 0 on an
// empty slot and once the job has ended.
// Safe from any thread at any moment.
int64_t GetSpeed(const DownloadEngineSlot& slot);

// Distinct bytes of the current job written to the file; never goes down within a job and
// stops where it was when the job ends. 0 on an empty slot.
// Safe from any thread at any moment.
int64_t GetReceivedBytes(const DownloadEngineSlot& slot);

// The current job's state and, when it failed, why; kIdle and kNone on an empty slot. For the
// command-line driver and tests: the window asks only for the two figures above.
JobState GetJobState(const DownloadEngineSlot& slot);
JobError GetJobError(const DownloadEngineSlot& slot);

// The current job's file size once the server announced it; -1 before or when it never does.
int64_t GetTotalBytes(const DownloadEngineSlot& slot);

// Stops any transfer, joins the engine's threads and empties the slot. Nothing on an empty slot.
void Destroy(DownloadEngineSlot& slot);

}  // namespace djfetch
