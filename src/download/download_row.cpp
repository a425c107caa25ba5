/*
 * Builds what the downloads window shows for one record: status, size, percent, rate and failure
 * reason. DescribeDownload reads the job through GetJobInfo unless the record stands for a file
 * found in the folder, then lays the record's naming state (renamed, namingNote) over StatusOf's
 * text; SizeText formats every byte count.
 */
#include "download/download_row.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "download/failure_reason.h"
#include "download/progress_monitor.h"
#include "engine/download_engine.h"

namespace djfetch {

namespace {

constexpr char kQueuedStatus[] = "等待中";
constexpr char kConnectingStatus[] = "正在连接...";
constexpr char kWaitingForNetworkStatus[] = "等待网络连接...";
constexpr char kRunningStatus[] = "正在下载...";
constexpr char kCompleteStatus[] = "下载完成";
constexpr char kFailedStatus[] = "下载失败：";
constexpr char kCancelledStatus[] = "已取消";
constexpr char kFoundStatus[] = "已在下载文件夹";
constexpr char kNamedStatus[] = "已按曲名命名";  // complete, and its file named after the track

Text StatusOf(const JobInfo& job) {
    switch (job.state) {
        case JobState::kQueued:
            return kQueuedStatus;
        case JobState::kRunning:
            if (job.waitingForNetwork) {
                return kWaitingForNetworkStatus;
            }
            // A running job with no bytes yet still reads as connecting.
            return job.receivedBytes == 0 ? kConnectingStatus : kRunningStatus;
        case JobState::kComplete:
            return kCompleteStatus;
        case JobState::kFailed:
            // A cancel is shown without the failure prefix or a reason.
            return job.error == JobError::kCancelled
                       ? Text(kCancelledStatus)
                       : kFailedStatus + FailureReason(job.error, job.httpStatus);
        case JobState::kIdle:
            break;
    }
    return Text();
}

}  // namespace

// Example: 3670016 bytes is 3584 KB, which is at least 1024, so it divides once more to 3.5 and
// gives "3.5 MB".
Text SizeText(int64_t bytes) {
    constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
    // A negative count shows as "0 B".
    if (bytes < 1024) {
        return std::to_string(bytes < 0 ? 0 : bytes) + " B";
    }
    double value = static_cast<double>(bytes) / 1024;
    size_t unit = 0;
    // Division stops at TB, so larger sizes show as thousands of TB.
    while (value >= 1024 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    // Whole kilobytes; one decimal from a megabyte on, where it still says something.
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, kUnits[unit]);
    return text;
}

DownloadRow DescribeDownload(const AppState& state, const DownloadRecord& record) {
    // A record with an existing file never asks the engine; its job id is not an engine job.
    if (!record.existingFile.empty()) {
        // Nothing was transferred: the file that was there stands for the download.
        DownloadRow row;
        row.name = record.name;
        row.state = JobState::kComplete;
        row.foundInFolder = true;
        row.status = kFoundStatus;
        row.size = SizeText(record.existingBytes);
        row.percent = 100;
        row.receivedBytes = record.existingBytes;
        row.totalBytes = record.existingBytes;
        return row;
    }
    const JobInfo job = GetJobInfo(state.downloadEngine, record.jobId);
    DownloadRow row;
    row.name = record.name;
    row.state = job.state;
    row.receivedBytes = job.receivedBytes;
    row.totalBytes = job.totalBytes;
    // A renamed complete job shows 已按曲名命名 instead of 下载完成; any naming note follows after a
    // full-width colon.
    row.status = job.state == JobState::kComplete && record.renamed ? kNamedStatus : StatusOf(job);
    if (job.state == JobState::kComplete && !record.namingNote.empty()) {
        row.status += "：" + record.namingNote;
    }
    if (job.state == JobState::kFailed && job.error != JobError::kCancelled) {
        row.reason = FailureReason(job.error, job.httpStatus);
    }
    // A known size gives a percent capped at 100, and a complete job shows 100 whatever its byte
    // counts.
    if (job.totalBytes >= 0) {
        row.size = SizeText(job.totalBytes);
        row.percent = job.state == JobState::kComplete
                          ? 100
                          : static_cast<int>(std::min<int64_t>(
                                PercentReceived(job.receivedBytes, job.totalBytes), 100));
    } else {
        // With the size unknown the bar has no percent until completion, when the received bytes
        // stand in as the size.
        row.percent = job.state == JobState::kComplete ? 100 : -1;
        if (job.state == JobState::kComplete) {
            row.size = SizeText(job.receivedBytes);
        }
    }
    // The rate shows only while bytes really arrive, not while connecting or waiting for the
    // network.
    if (job.state == JobState::kRunning && job.receivedBytes > 0 && !job.waitingForNetwork) {
        row.rate = std::to_string(RateInKilobytes(job.speed)) + " KB/s";
    }
    return row;
}

}  // namespace djfetch
