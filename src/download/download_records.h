#pragma once
// The downloads asked for in this run, as the downloads window lists them: a record for each
// job started, the count still to finish, and the actions on a record.

#include <cstddef>
#include <vector>

#include "app/app_state.h"
#include "app/event_handlers.h"
#include "engine/download_engine.h"
#include "text/text.h"

namespace djfetch {

// Waiting for its turn or transferring: the job may still change.
bool JobUnfinished(JobState state);

// Adds the record of a download of `name` that `jobId` serves, or, when that job already has a
// record and has not ended (the same file asked for again), brings that row into view instead
// (without opening the downloads window).
// The first time a download is asked for while another one waits or runs, the downloads window
// opens by itself. Returns the record's index.
// `category` is the category item the track was listed under (empty for a typed song ID).
size_t RecordDownload(AppContext& context, const Text& name, JobId jobId,
                      const Text& category = Text());

// Downloads asked for that wait or run.
int CountUnfinishedDownloads(const AppState& state);

// Starts a failed or cancelled download again under its record; when it is the download the
// window follows, the progress monitor follows it again.
bool RetryDownload(AppContext& context, JobId jobId);

// Removes the records of `jobIds` whose downloads have ended; their files stay. Returns how many
// records went.
size_t ClearDownloads(AppState& state, const std::vector<JobId>& jobIds);

}  // namespace djfetch
