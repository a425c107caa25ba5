#include "download/download_records.h"

#include <sys/stat.h>

#include <algorithm>

#include "download/start_download.h"
#include "text/charset.h"

namespace djfetch {

bool JobUnfinished(JobState state) {
    return state == JobState::kQueued || state == JobState::kRunning;
}

size_t RecordDownload(AppContext& context, const Text& name, JobId jobId, const Text& category,
                      const Text& playPageUrl) {
    AppState& state = context.state;
    const DownloadEngineSlot& engine = state.downloadEngine;
    for (size_t i = 0; i < state.downloads.size(); ++i) {
        if (state.downloads[i].jobId == jobId && JobUnfinished(GetJobInfo(engine, jobId).state)) {
            // Shown where it is, but a hidden window stays hidden: the status line follows it.
            context.controls.ShowDownloads(static_cast<int>(i), /*open=*/false);
            return i;
        }
    }
    const bool othersUnfinished = CountUnfinishedDownloads(state) > 0;
    DownloadRecord record;
    record.name = name;
    record.jobId = jobId;
    record.category = category;
    record.playPageUrl = playPageUrl;
    state.downloads.push_back(std::move(record));
    const size_t index = state.downloads.size() - 1;
    if (othersUnfinished && !state.downloadsOpenedItself) {
        // Several downloads at once: the status line follows only the newest, so the window
        // that shows each one comes up, once; after that the user decides.
        state.downloadsOpenedItself = true;
        context.controls.ShowDownloads(static_cast<int>(index), /*open=*/true);
    }
    return index;
}

size_t RecordFoundInFolder(AppContext& context, const Text& name, const Text& category,
                           const Text& playPageUrl, const std::string& path) {
    AppState& state = context.state;
    DownloadRecord record;
    record.name = name;
    record.jobId = --state.lastFoundId;  // below every engine job's id
    record.category = category;
    record.playPageUrl = playPageUrl;
    record.existingFile = Utf8ToGb18030(path);
    struct stat info {};
    record.existingBytes = stat(path.c_str(), &info) == 0 ? info.st_size : 0;
    state.downloads.push_back(std::move(record));
    const size_t index = state.downloads.size() - 1;
    if (!state.downloadsOpenedItself) {
        state.downloadsOpenedItself = true;
        context.controls.ShowDownloads(static_cast<int>(index), /*open=*/true);
    }
    return index;
}

int CountUnfinishedDownloads(const AppState& state) {
    return static_cast<int>(std::count_if(
        state.downloads.begin(), state.downloads.end(), [&state](const DownloadRecord& record) {
            return JobUnfinished(GetJobInfo(state.downloadEngine, record.jobId).state);
        }));
}

bool RetryDownload(AppContext& context, JobId jobId) {
    if (!RetryJob(context.state.downloadEngine, jobId)) {
        return false;
    }
    if (jobId == context.state.followedJob) {
        // The monitor stopped when this job failed; the bar and the status line take it up.
        context.controls.Progress().SetPosition(0);
        context.controls.ProgressTimer().SetInterval(kProgressTickMs);
    }
    return true;
}

size_t ClearDownloads(AppState& state, const std::vector<JobId>& jobIds) {
    const size_t before = state.downloads.size();
    std::erase_if(state.downloads, [&state, &jobIds](const DownloadRecord& record) {
        if (std::find(jobIds.begin(), jobIds.end(), record.jobId) == jobIds.end() ||
            JobUnfinished(GetJobInfo(state.downloadEngine, record.jobId).state)) {
            return false;
        }
        ForgetJob(state.downloadEngine, record.jobId);  // its kept part goes with the row
        return true;
    });
    return before - state.downloads.size();
}

}  // namespace djfetch
