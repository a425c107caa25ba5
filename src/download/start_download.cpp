#include "download/start_download.h"

#include <limits>

#include "app/event_handlers.h"
#include "engine/download_engine.h"
#include "playback/song_resolution.h"
#include "text/text_primitives.h"

namespace djfetch {

namespace {

constexpr int32_t kBlockSize = 4096;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void FillParams(DownloadParams& params, const Text& url, int32_t threadCount, const Text& folder) {
    params.blockSize = kBlockSize;
    params.sourceUrl = url;
    params.threadCount = threadCount;
    params.savePath = folder + "/" + DownloadFileNameOf(url);
}

// A download asked for before the one the window follows now, whose play page came in last:
// its job runs beside the newer one, which keeps the URL box and the progress display.
void DownloadInBackground(AppContext& context, const Text& mediaUrl) {
    DownloadParams params =
        context.state.downloadParams ? *context.state.downloadParams : DownloadParams();
    FillParams(params, mediaUrl,
               ThreadCountFromText(context.controls.EditText(EditBox::ThreadCount)),
               DownloadFolder(context.config));
    StartTransfer(context.state.downloadEngine, params, /*follow=*/false);
}

// A resolved download the window shows; `ownsUrlBox` is false when a preview was asked for
// after it, whose URL the box then keeps.
struct ShownDownload {
    Text mediaUrl;
    bool ownsUrlBox = true;
};

// Both download actions: show the URL, then download what the box holds; a box that a later
// preview owns keeps its URL, and the download takes its own.
void DownloadMediaUrl(AppContext& context, const ShownDownload& download) {
    Controls& controls = context.controls;
    if (download.ownsUrlBox) {
        controls.SetEditText(EditBox::MediaUrl, download.mediaUrl);
    }
    const int32_t threadCount = ThreadCountFromText(controls.EditText(EditBox::ThreadCount));
    const Text folder = DownloadFolder(context.config);
    const Text url = download.ownsUrlBox ? controls.EditText(EditBox::MediaUrl) : download.mediaUrl;
    StartDownload(context.state, url, controls.Progress(), controls.ProgressTimer(),
                  kProgressTickMs, threadCount, folder);
}

// Both download actions resolve the play page while the window goes on. Every download asked
// for runs, also one asked for while another's play page was on its way, and the window shows
// the one asked for last: the media URL when this one is to be shown; nothing when a newer one
// took the display (this one then runs in the background) or the window closed meanwhile.
std::optional<ShownDownload> ResolveForDownload(AppContext& context, const Text& playPageUrl) {
    const uint64_t generation = ++context.state.downloadGeneration;
    const uint64_t urlBoxTurn = ++context.state.urlBoxGeneration;
    const std::optional<Text> mediaUrl =
        ResolveMediaUrlWhileWaiting(context.controls, context.config, playPageUrl);
    if (!mediaUrl) {
        return std::nullopt;
    }
    if (context.state.downloadGeneration != generation) {
        DownloadInBackground(context, *mediaUrl);
        return std::nullopt;
    }
    return ShownDownload{*mediaUrl, context.state.urlBoxGeneration == urlBoxTurn};
}

}  // namespace

int32_t ThreadCountFromText(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value <= -kMin) {  // stop growing once past either bound
            value = value * 10 + (text[i] - '0');
        }
    }
    if (negative) {
        return static_cast<int32_t>(-value < kMin ? kMin : -value);
    }
    return static_cast<int32_t>(value > kMax ? kMax : value);
}

Text DownloadFileNameOf(std::string_view url) {
    const std::vector<Text> pieces = Split(url, "/");
    return pieces.empty() ? Text() : pieces.back();
}

void StartDownload(AppState& state, const Text& url, ProgressBar& bar, Timer& timer,
                   int tickIntervalMs, int32_t threadCount, const Text& folder) {
    state.downloadFileName = DownloadFileNameOf(url);
    bar.SetPosition(0);
    // Armed before the job starts, so the first tick already follows the new file.
    timer.SetInterval(tickIntervalMs);
    // The URL goes to the engine as it is: an https URL stays https rather than being sent in
    // the clear.
    state.downloadUrl = url;

    if (!state.downloadParams) {
        state.downloadParams = std::make_unique<DownloadParams>();
    }
    FillParams(*state.downloadParams, state.downloadUrl, threadCount, folder);

    // The engine refuses a name that is not a plain file name ("", ".", ".."); the monitor
    // then finds no file and keeps waiting, as for any failed job.
    StartTransfer(state.downloadEngine, *state.downloadParams);
}

void OnTrackRightClicked(AppContext& context) {
    const std::optional<ShownDownload> download =
        ResolveForDownload(context, CurrentRowPlayPageUrl(context.controls));
    if (download) {
        context.state.mediaUrl = download->mediaUrl;  // a right click keeps its URL
        DownloadMediaUrl(context, *download);
    }
}

void OnDownloadClicked(AppContext& context) {
    const Text songId = context.controls.EditText(EditBox::SongId);
    const std::optional<ShownDownload> download =
        ResolveForDownload(context, PlayPageUrlForSong(context.config, songId));
    if (download) {
        DownloadMediaUrl(context, *download);
    }
}

}  // namespace djfetch
