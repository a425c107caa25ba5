#pragma once
// The progress monitor: every tick measures the file being written and asks the engine how far
// the job is, then moves the bar and writes the status line, or says why the job failed.

#include <cstdint>

#include "app/app_state.h"
#include "app/controls.h"
#include "text/text.h"

namespace djfetch {

// Size in bytes of the file at `path` (GB18030); 0 when it does not exist or is not a file.
int64_t FileSizeOnDisk(const Text& path);

// Whole percent of `received` in `size` with the fraction dropped; 0 for a size of 0.
int64_t PercentReceived(int64_t received, int64_t size);

// The engine's rate figure as shown: divided by 250, halves rounded up.
int64_t RateInKilobytes(int64_t rate);

enum class ProgressStep {
    kRunning,   // still following the job
    kComplete,  // the whole file is in place under its name
    kFailed,    // the engine gave up; the status text says why
};

// One step of the monitor. A failed job sets the failure status, stops the timer and resets
// the bar. Otherwise stores the size of the file being written in the state (the job's hidden
// part file while it exists, else the target) and, while the size is known, moves the bar and
// sets the running status and the rate. Once the job has ended and the whole file stands under
// its name, sets the final status and the rate, stops the timer and resets the bar. The texts are
// left as they came on the paths that do not set them.
ProgressStep UpdateProgress(AppState& state, const Text& folder, ProgressBar& bar, Timer& timer,
                            Text& statusText, Text& rateText);

}  // namespace djfetch
