#pragma once
// The multi-connection download engine behind a one-word slot, and the four operations the
// window uses on it. The slot starts empty; the first StartTransfer creates the engine.

#include <cstdint>
#include <memory>

#include "download/download_params.h"

namespace djfetch {

class DownloadEngine;

// Lets the slot be held where the engine's definition is not visible.
struct DownloadEngineDeleter {
    void operator()(DownloadEngine* engine) const;
};
using DownloadEngineSlot = std::unique_ptr<DownloadEngine, DownloadEngineDeleter>;

// Starts the job the record describes and returns at once; the transfer runs on the engine's
// threads. A job already running is cancelled first. Returns false when the job was refused.
bool StartTransfer(DownloadEngineSlot& slot, const DownloadParams& params);

// A rate figure: the window shows it divided by 250 as kilobytes per second. 0 on an empty slot.
// Safe from any thread at any moment.
int64_t GetSpeed(const DownloadEngineSlot& slot);

// Distinct bytes of the current job written to the file. 0 on an empty slot.
// Safe from any thread at any moment.
int64_t GetReceivedBytes(const DownloadEngineSlot& slot);

// Stops any transfer, joins the engine's threads and empties the slot. Nothing on an empty slot.
void Destroy(DownloadEngineSlot& slot);

}  // namespace djfetch
