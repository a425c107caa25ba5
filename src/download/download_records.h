#pragma once
// The downloads asked for in this run, as the downloads window lists them: a record for each
// job started, the count still to finish, and the actions on a record.

#include <cstddef>
#include <string>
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
// `playPageUrl` is the track's play page, by which the track list knows its file later.
size_t RecordDownload(AppContext& context, const Text& name, JobId jobId,
                      const Text& category = Text(), const Text& playPageUrl = Text());

// Adds the record of a track that a batch found already in the download folder, at `path` (the
// file system's form), and did not download again. The first such record opens the downloads
// window, as a second download does, so that the user sees what was left out.
size_t RecordFoundInFolder(AppContext& context, const Text& name, const Text& category,
                           const Text& playPageUrl, const std::string& path);

// Downloads asked for that wait or run.
int CountUnfinishedDownloads(const AppState& state);

// Starts a failed or cancelled download again under its record; when it is the download the
// window follows, the progress monitor follows it again.
bool RetryDownload(AppContext& context, JobId jobId);

// Removes the records of `jobIds` whose downloads have ended; their files stay. Returns how many
// records went.
size_t ClearDownloads(AppState& state, const std::vector<JobId>& jobIds);

}  // namespace djfetch
