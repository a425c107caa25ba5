#pragma once
// What the downloads window shows of one download: texts in GBK and the raw figures behind
// them, read from the engine's record of the job.

#include <cstdint>

#include "app/app_state.h"
#include "engine/job_status.h"
#include "text/text.h"

namespace djfetch {

struct DownloadRow {
    Text name;
    Text size;        // "3.5 MB"; empty while the size is unknown
    int percent = 0;  // 0 to 100; -1 while the size is unknown
    Text rate;        // "120 KB/s" while bytes arrive; empty otherwise
    Text status;  // 等待中, 正在连接..., 正在下载..., 下载完成, 已按曲名命名, 下载失败：reason,
                  // 已取消, 已在下载文件夹
    Text reason;  // why it failed; empty unless it failed (a cancel is no failure)
    JobState state = JobState::kIdle;  // kComplete also for a file found in the folder
    bool foundInFolder = false;        // a batch found the file in the folder and left it as it was
    int64_t receivedBytes = 0;
    int64_t totalBytes = -1;  // -1 while unknown
};

DownloadRow DescribeDownload(const AppState& state, const DownloadRecord& record);

// A byte count as people read it: "512 B", "20 KB", "3.5 MB", "1.2 GB" (units of 1024).
Text SizeText(int64_t bytes);

}  // namespace djfetch
