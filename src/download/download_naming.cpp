/*
 * Chooses which finished downloads the naming action renames and tags, and writes its outcome back
 * into each record. PlanNaming looks each shown job up with FindDownload, keeps those CanBeNamed
 * accepts, and resolves their present file through SavedFilePath. ApplyNaming later finds the
 * record again by job id and stores the note that NamingNote builds from FileErrorText. Records
 * are matched by job id alone, so a record cleared between planning and applying is skipped.
 */
#include "download/download_naming.h"

#include <algorithm>
#include <cerrno>

#include "engine/download_engine.h"
#include "text/charset.h"

namespace djfetch {

DownloadRecord* FindDownload(AppState& state, JobId jobId) {
    const auto it =
        std::find_if(state.downloads.begin(), state.downloads.end(),
                     [jobId](const DownloadRecord& record) { return record.jobId == jobId; });
    return it == state.downloads.end() ? nullptr : &*it;
}

const DownloadRecord* FindDownload(const AppState& state, JobId jobId) {
    // The non-const overload only reads the list, so casting away const here changes nothing in
    // the state.
    return FindDownload(const_cast<AppState&>(state), jobId);
}

Text SavedFilePath(const AppState& state, const DownloadRecord& record) {
    if (!record.existingFile.empty()) {
        return record.existingFile;
    }
    if (!record.namedPath.empty()) {
        return record.namedPath;
    }
    // Only a record neither found in the folder nor named yet falls back to the engine's save path
    // for its job.
    return GetJobInfo(state.downloadEngine, record.jobId).savePath;
}

bool CanBeNamed(const AppState& state, const DownloadRecord& record) {
    // A record named with all tags written is skipped; one named with tags pending is taken again;
    // no job short of kComplete is taken.
    return (!record.named || record.tagsPending) &&
           GetJobInfo(state.downloadEngine, record.jobId).state == JobState::kComplete;
}

std::vector<NamingRow> PlanNaming(const AppState& state,
                                  const std::vector<std::pair<JobId, Text>>& shown) {
    std::vector<NamingRow> rows;
    for (const auto& [jobId, name] : shown) {
        const DownloadRecord* record = FindDownload(state, jobId);
        if (record == nullptr || !CanBeNamed(state, *record)) {
            continue;
        }
        // A job listed twice in `shown` gets one row, with the first name given for it.
        if (std::any_of(rows.begin(), rows.end(),
                        [jobId](const NamingRow& row) { return row.jobId == jobId; })) {
            continue;
        }
        // The task works on UTF-8 paths; an empty path yields no row.
        const std::string path = Gb18030ToUtf8(SavedFilePath(state, *record));
        // Two rows of one file (the same file asked for again): the file is named once.
        if (path.empty() || std::any_of(rows.begin(), rows.end(), [&path](const NamingRow& row) {
                return row.task.file == path;
            })) {
            continue;
        }
        // The last flag is true only for a record named before whose tags are still pending, so
        // that pass writes the tags alone.
        rows.push_back(
            NamingRow{jobId, NamingTask{path, Gb18030ToUtf8(name), GbkToUtf8(record->category),
                                        record->named && record->tagsPending}});
    }
    return rows;
}

Text FileErrorText(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return "文件已不在";
        case EACCES:
        case EPERM:
            return "文件夹不可写";
        case EROFS:
            return "文件夹只读";
        case ENOSPC:
        case EDQUOT:
            return "磁盘已满";
        case EBUSY:
        case ETXTBSY:
            return "文件正被使用";
        case ENAMETOOLONG:
            return "名称过长";
        // An error of 0 names no cause, so only the failure itself is reported.
        case 0:
            return "无法保存";
        default:
            // Any other code shows its number: 5 gives 系统错误 5.
            return "系统错误 " + std::to_string(error);
    }
}

Text NamingNote(const NamingOutcome& outcome) {
    // A failed rename reports only the rename; the tag outcome is not mentioned.
    if (outcome.rename == RenameOutcome::kFailed) {
        return "未能按曲名命名（" + FileErrorText(outcome.error) + "）";
    }
    Text tags;
    switch (outcome.tags.outcome) {
        case TagOutcome::kWritten:
            break;
        case TagOutcome::kNotTaggable:
            tags = "未写入标签（格式不支持）";
            break;
        case TagOutcome::kFailed:
            tags = "未写入标签（" + FileErrorText(outcome.tags.error) + "）";
            break;
    }
    if (outcome.rename == RenameOutcome::kKeptEmpty) {
        // Nothing of the name is left for a file name: say so, or the row seems untouched.
        return "曲名不能用作文件名，" + (tags.empty() ? Text("已写入标签") : tags);
    }
    // For the remaining rename outcomes only a tag problem gives a note, so all tags written
    // returns empty.
    return tags;
}

void ApplyNaming(AppState& state, JobId jobId, const NamingOutcome& outcome) {
    DownloadRecord* record = FindDownload(state, jobId);
    if (record == nullptr) {
        return;
    }
    // The note is replaced on every outcome, so a retry that works removes an earlier failure's
    // note.
    record->namingNote = NamingNote(outcome);
    if (outcome.rename == RenameOutcome::kFailed) {
        return;  // as it was: the action may take it again
    }
    // A second pass for the tags alone leaves the name as the first one found it.
    if (!record->named) {
        // kKeptEmpty leaves renamed false, so the row shows 下载完成 rather than 已按曲名命名.
        record->renamed = outcome.rename != RenameOutcome::kKeptEmpty;
    }
    record->named = true;
    // Only a tag failure keeps the record open for a tags-only pass; kNotTaggable closes it.
    record->tagsPending = outcome.tags.outcome == TagOutcome::kFailed;
    // SavedFilePath finds the file here from now on.
    record->namedPath = Utf8ToGb18030(outcome.file);
}

}  // namespace djfetch
