#include "download/progress_monitor.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

#include "app/event_handlers.h"
#include "engine/download_engine.h"
#include "text/charset.h"

namespace djfetch {

namespace {

constexpr int kFullPosition = 100;
constexpr int64_t kRateDivisor = 250;
constexpr char kRunningStatus[] = "正在下载...  已下载 ";
constexpr char kFinishedStatus[] = "下载完成...  已下载 ";
constexpr char kRateSeparator[] = "   ";
constexpr char kRateUnit[] = "KB";

int64_t IntegerFromText(const Text& text) {
    int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

int64_t FileSizeOnDisk(const Text& path) {
    std::error_code error;
    const std::filesystem::path file(GbkToUtf8(path));
    if (!std::filesystem::is_regular_file(file, error)) {
        return 0;
    }
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error) {
        return 0;
    }
    return static_cast<int64_t>(
        std::min<std::uintmax_t>(size, std::numeric_limits<int64_t>::max()));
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

void UpdateProgress(AppState& state, const Text& folder, ProgressBar& bar, Timer& timer,
                    Text& statusText, Text& rateText) {
    state.fileSizeOnDisk = FileSizeOnDisk(folder + "/" + state.downloadFileName);
    if (state.fileSizeOnDisk != 0) {
        rateText = std::to_string(GetSpeed(state.downloadEngine));
        const int64_t received = GetReceivedBytes(state.downloadEngine);
        const int64_t percent = PercentReceived(received, state.fileSizeOnDisk);
        // The bar's range ends at 100; a count past the size still means complete.
        bar.SetPosition(static_cast<int>(std::min<int64_t>(percent, kFullPosition)));
        statusText = kRunningStatus + std::to_string(bar.Position()) + "%";
    }
    // Complete only when every byte has arrived, not one percent short of it.
    if (bar.Position() < kFullPosition) {
        return;
    }
    rateText = std::to_string(GetSpeed(state.downloadEngine));
    bar.SetPosition(kFullPosition);
    statusText = kFinishedStatus + std::to_string(bar.Position()) + "%";
    timer.SetInterval(0);
    bar.SetPosition(0);
}

void OnProgressTick(AppContext& context) {
    Text statusText;
    Text rateText;
    UpdateProgress(context.state, DownloadFolder(context.config), context.controls.Progress(),
                   context.controls.ProgressTimer(), statusText, rateText);
    const int64_t kilobytes = RateInKilobytes(IntegerFromText(rateText));
    context.controls.SetLabelCaption(
        Label::Status, statusText + kRateSeparator + std::to_string(kilobytes) + kRateUnit);
}

}  // namespace djfetch
