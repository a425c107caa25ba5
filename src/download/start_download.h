#pragma once
// Hands a media URL to the download engine and arms the progress monitor. The two download
// handlers (a right click on a row, the Download button) end here.

#include <cstdint>
#include <string_view>

#include "app/app_state.h"
#include "app/controls.h"
#include "engine/download_engine.h"
#include "text/text.h"

namespace djfetch {

inline constexpr int kProgressTickMs = 100;

// The thread count typed into its box, read like C's atoi: leading blanks, an optional sign and
// the digits that follow; anything else gives 0. Values beyond 32 bits are clamped.
int32_t ThreadCountFromText(std::string_view text);

// The last "/"-piece of a URL, under which the download is stored.
Text DownloadFileNameOf(std::string_view url);

// Stores the file name, resets the bar, arms the timer, fills the job record (block size 4096,
// the URL, the thread count unchecked, folder "/" file name) and starts the engine. Returns the
// job that serves the download, which the progress monitor follows from now on.
JobId StartDownload(AppState& state, const Text& url, ProgressBar& bar, Timer& timer,
                    int tickIntervalMs, int32_t threadCount, const Text& folder);

}  // namespace djfetch
