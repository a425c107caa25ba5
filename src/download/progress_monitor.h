#pragma once
// The progress monitor: every tick measures the target file and asks the engine how far the
// job is, then moves the bar and writes the status line.

#include <cstdint>

#include "app/app_state.h"
#include "app/controls.h"
#include "text/text.h"

namespace djfetch {

// Size in bytes of the file at `path` (GBK); 0 when it does not exist or is not a file.
int64_t FileSizeOnDisk(const Text& path);

// Whole percent of `received` in `size` with the fraction dropped; 0 for a size of 0.
int64_t PercentReceived(int64_t received, int64_t size);

// The engine's rate figure as shown: divided by 250, halves rounded up.
int64_t RateInKilobytes(int64_t rate);

// One step of the monitor. Stores the target file's size in the state; while it is not 0,
// moves the bar and sets the running status and the rate. Once the whole file has arrived,
// sets the final status and the rate, stops the timer and resets the bar. The texts are left
// as they came on the paths that do not set them.
void UpdateProgress(AppState& state, const Text& folder, ProgressBar& bar, Timer& timer,
                    Text& statusText, Text& rateText);

}  // namespace djfetch
