#pragma once
// Naming finished downloads after their tracks, as the downloads window asks: which records the
// action takes, and what its outcome leaves in them. The renames themselves (file_naming.h) run
// off the GUI thread; these run on it.

#include <string>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "download/file_naming.h"
#include "text/text.h"

namespace djfetch {

// The record of `jobId`, or null when the list has none (cleared meanwhile).
DownloadRecord* FindDownload(AppState& state, JobId jobId);
const DownloadRecord* FindDownload(const AppState& state, JobId jobId);

// The file the record's download is in now (GB18030): the file found in the folder instead of
// downloading, else where naming put it, else the job's target.
Text SavedFilePath(const AppState& state, const DownloadRecord& record);

// Complete and not yet named, or named but its tags not written (the action then writes them
// only): the action takes it.
bool CanBeNamed(const AppState& state, const DownloadRecord& record);

struct NamingRow {
    JobId jobId = kNoJob;
    NamingTask task;
};

// The work for each of `shown` (a job and its name as the list shows it, markup dropped and
// references decoded, GB18030 so that no character is lost) whose record the action takes,
// in the order given; the others are left alone.
std::vector<NamingRow> PlanNaming(const AppState& state,
                                  const std::vector<std::pair<JobId, Text>>& shown);

// Records what naming did: the file's new place, that it is named, and a note when it could not
// be renamed (it may be tried again) or its tags were not written (they may be tried again, but
// for a format that takes none).
void ApplyNaming(AppState& state, JobId jobId, const NamingOutcome& outcome);

// Why a file could not be renamed or tagged, for its row: "文件已不在", "文件夹不可写"...
Text FileErrorText(int error);

// The note a naming outcome leaves in its row; empty when all went well.
Text NamingNote(const NamingOutcome& outcome);

}  // namespace djfetch
