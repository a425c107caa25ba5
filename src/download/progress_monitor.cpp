#include "download/progress_monitor.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

#include "app/event_handlers.h"
#include "download/failure_reason.h"
#include "engine/download_engine.h"
#include "text/charset.h"

namespace djfetch {

namespace {

constexpr int kFullPosition = 100;
constexpr int64_t kRateDivisor = 250;
constexpr char kRunningStatus[] = "正在下载...  已下载 ";
constexpr char kFinishedStatus[] = "下载完成...  已下载 ";
constexpr char kFailedStatus[] = "下载失败...  ";
constexpr char kConnectingStatus[] = "正在连接...";
constexpr char kQueuedStatus[] = "等待中...";
constexpr char kWaitingForNetworkStatus[] = "等待网络连接...";
constexpr char kRateSeparator[] = "   ";
constexpr char kRateUnit[] = "KB";

int64_t IntegerFromText(const Text& text) {
    int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// -1 when there is no regular file at `file`.
int64_t SizeOfFile(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return -1;
    }
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error) {
        return -1;
    }
    return static_cast<int64_t>(
        std::min<std::uintmax_t>(size, std::numeric_limits<int64_t>::max()));
}

// What one tick sees on disk.
struct Measurement {
    int64_t sizeOnDisk = 0;  // the file being written, or the finished one
    int64_t divisor = 0;     // the job's full size as far as it is known; 0 when it is not
    bool partFileExists = false;
};

// A job writes the hidden part file beside the target and renames it over the target only
// once complete, so an older file of the same name stays whole until then. The part file
// stands at full length only when the size is known; one of unknown size grows with the bytes
// received and would read as complete, so then the engine's total decides.
Measurement Measure(const AppState& state, const Text& folder) {
    Measurement measured;
    const Text target = folder + "/" + state.downloadFileName;
    const Text partFile = PartFilePath(target);
    if (partFile.empty()) {
        return measured;
    }
    const int64_t partSize = SizeOfFile(Gb18030ToUtf8(partFile));
    if (partSize >= 0) {
        measured.partFileExists = true;
        measured.sizeOnDisk = partSize;
        measured.divisor = std::max<int64_t>(GetTotalBytes(state.downloadEngine), 0);
    } else {
        measured.sizeOnDisk = std::max<int64_t>(SizeOfFile(Gb18030ToUtf8(target)), 0);
        measured.divisor = measured.sizeOnDisk;
    }
    return measured;
}

}  // namespace

int64_t FileSizeOnDisk(const Text& path) {
    return std::max<int64_t>(SizeOfFile(std::filesystem::path(Gb18030ToUtf8(path))), 0);
}

int64_t PercentReceived(int64_t received, int64_t size) {
    if (size <= 0 || received <= 0) {
        return 0;
    }
    // Exact at any size: the product would overflow 64 bits only past 92 PB, but a double
    // would round a nearly complete huge file up to 100.
    const auto percent =
        static_cast<unsigned __int128>(received) * 100 / static_cast<uint64_t>(size);
    constexpr auto kMax = static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max());
    return static_cast<int64_t>(percent > kMax ? kMax : percent);
}

int64_t RateInKilobytes(int64_t rate) {
    int64_t quotient = rate / kRateDivisor;
    int64_t remainder = rate % kRateDivisor;
    if (remainder < 0) {  // floor division, so halves go up for negative figures too
        remainder += kRateDivisor;
        --quotient;
    }
    return 2 * remainder >= kRateDivisor ? quotient + 1 : quotient;
}

ProgressStep UpdateProgress(AppState& state, const Text& folder, ProgressBar& bar, Timer& timer,
                            Text& statusText, Text& rateText) {
    // Asked first: a failed job leaves nothing of its own on disk, so the sizes below would
    // belong to an older file.
    const JobState job = GetJobState(state.downloadEngine);
    if (job == JobState::kFailed) {
        statusText = kFailedStatus + FailureReason(GetJobError(state.downloadEngine),
                                                   GetHttpStatus(state.downloadEngine));
        timer.SetInterval(0);
        bar.SetPosition(0);
        return ProgressStep::kFailed;
    }
    const Measurement measured = Measure(state, folder);
    state.fileSizeOnDisk = measured.sizeOnDisk;
    if (measured.divisor != 0) {
        rateText = std::to_string(GetSpeed(state.downloadEngine));
        const int64_t received = GetReceivedBytes(state.downloadEngine);
        const int64_t percent = PercentReceived(received, measured.divisor);
        // The bar's range ends at 100; a count past the size still means complete, but not
        // while the job runs or before the part file has become the target: until then an
        // older file of the same name may be what was measured.
        const bool mayBeComplete = job != JobState::kRunning && !measured.partFileExists;
        const int64_t shown = mayBeComplete ? kFullPosition : kFullPosition - 1;
        bar.SetPosition(static_cast<int>(std::min<int64_t>(percent, shown)));
        statusText = kRunningStatus + std::to_string(bar.Position()) + "%";
    }
    // Complete only when every byte has arrived, not one percent short of it.
    if (bar.Position() < kFullPosition) {
        return ProgressStep::kRunning;
    }
    rateText = std::to_string(GetSpeed(state.downloadEngine));
    bar.SetPosition(kFullPosition);
    statusText = kFinishedStatus + std::to_string(bar.Position()) + "%";
    timer.SetInterval(0);
    bar.SetPosition(0);
    return ProgressStep::kComplete;
}

void OnProgressTick(AppContext& context) {
    Text statusText;
    Text rateText;
    const ProgressStep step =
        UpdateProgress(context.state, DownloadFolder(context.config), context.controls.Progress(),
                       context.controls.ProgressTimer(), statusText, rateText);
    if (step == ProgressStep::kFailed) {
        context.controls.SetLabelCaption(Label::Status, statusText);  // no rate after a failure
        return;
    }
    // A job waiting for its turn in the engine's queue has not asked the server anything yet.
    if (step == ProgressStep::kRunning &&
        GetJobState(context.state.downloadEngine) == JobState::kQueued) {
        context.controls.SetLabelCaption(Label::Status, kQueuedStatus);
        return;
    }
    // The bar stays where the bytes stand; no rate while nothing can arrive.
    if (step == ProgressStep::kRunning && WaitingForNetwork(context.state.downloadEngine)) {
        context.controls.SetLabelCaption(Label::Status, kWaitingForNetworkStatus);
        return;
    }
    // Until the first byte a bare "0KB" cannot tell a server being reached from a stuck one.
    if (step == ProgressStep::kRunning &&
        GetJobState(context.state.downloadEngine) == JobState::kRunning &&
        GetReceivedBytes(context.state.downloadEngine) == 0) {
        context.controls.SetLabelCaption(Label::Status, kConnectingStatus);
        return;
    }
    const int64_t kilobytes = RateInKilobytes(IntegerFromText(rateText));
    context.controls.SetLabelCaption(
        Label::Status, statusText + kRateSeparator + std::to_string(kilobytes) + kRateUnit);
}

}  // namespace djfetch
