#include "download/start_download.h"

#include <limits>

#include "app/event_handlers.h"
#include "catalogue/track_list.h"
#include "download/download_records.h"
#include "download/track_in_folder.h"
#include "engine/download_engine.h"
#include "playback/song_resolution.h"
#include "text/charset.h"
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
JobId DownloadInBackground(AppContext& context, const Text& mediaUrl) {
    DownloadParams params =
        context.state.downloadParams ? *context.state.downloadParams : DownloadParams();
    FillParams(params, mediaUrl,
               ThreadCountFromText(context.controls.EditText(EditBox::ThreadCount)),
               DownloadFolder(context.config));
    JobId jobId = kNoJob;
    StartTransfer(context.state.downloadEngine, params, /*follow=*/false, &jobId);
    return jobId;
}

// A resolved download the window shows; `ownsUrlBox` is false when a preview or another
// download was asked for after it, whose URL the box then keeps.
struct ShownDownload {
    Text mediaUrl;
    bool ownsUrlBox = true;
};

// Both download actions: show the URL, then download what the box holds; a box that a later
// click owns keeps its URL, and the download takes its own.
JobId DownloadMediaUrl(AppContext& context, const ShownDownload& download) {
    Controls& controls = context.controls;
    if (download.ownsUrlBox) {
        controls.SetEditText(EditBox::MediaUrl, download.mediaUrl);
    }
    const int32_t threadCount = ThreadCountFromText(controls.EditText(EditBox::ThreadCount));
    const Text folder = DownloadFolder(context.config);
    const Text url = download.ownsUrlBox ? controls.EditText(EditBox::MediaUrl) : download.mediaUrl;
    return StartDownload(context.state, url, controls.Progress(), controls.ProgressTimer(),
                         kProgressTickMs, threadCount, folder);
}

// One download the user asked for: its name in the downloads window and its play page.
struct Wanted {
    Text name;
    Text playPageUrl;
    Text category;  // the category the list was filled under; empty for a song ID
};

// Downloads each of `wanted` in turn, resolving one play page after another while the window
// goes on, so a batch never stacks page waits. Every download asked for runs, also one asked
// for while another's play page was on its way, and the window shows the one asked for last:
// while no newer download was asked for meanwhile, each job in turn takes the progress display
// (and the URL box, unless a later click took it); after that they run in the background. A
// close stops the batch.
// A batch of several tracks leaves out those already in the download folder: looked for under
// the names known before their play pages are fetched, then under their media files' names.
// One track asked for alone is downloaded again.
void DownloadAll(AppContext& context, const std::vector<Wanted>& wanted, bool keepMediaUrl) {
    const uint64_t generation = ++context.state.downloadGeneration;
    const uint64_t urlBoxTurn = ++context.state.urlBoxGeneration;
    const bool leaveOutPresent = wanted.size() > 1;
    const std::string folder = Gb18030ToUtf8(DownloadFolder(context.config));
    int leftOut = 0;
    int started = 0;
    for (const Wanted& one : wanted) {
        if (leaveOutPresent) {
            const std::string there =
                TrackFinder(context.state).OnDisk(one.name, one.playPageUrl, folder);
            if (!there.empty()) {
                RecordFoundInFolder(context, one.name, one.category, one.playPageUrl, there);
                ++leftOut;
                continue;
            }
        }
        const std::optional<Text> mediaUrl =
            ResolveMediaUrlWhileWaiting(context.controls, context.config, one.playPageUrl);
        if (!mediaUrl) {
            return;  // the window is closing
        }
        const std::string mediaFile = RememberMediaFile(context.state, one.playPageUrl, *mediaUrl);
        if (leaveOutPresent) {
            const std::string there = TrackFileIn(folder, mediaFile);
            if (!there.empty()) {
                RecordFoundInFolder(context, one.name, one.category, one.playPageUrl, there);
                ++leftOut;
                continue;
            }
        }
        ++started;
        JobId jobId = kNoJob;
        if (context.state.downloadGeneration != generation) {
            jobId = DownloadInBackground(context, *mediaUrl);
        } else {
            if (keepMediaUrl) {
                context.state.mediaUrl = *mediaUrl;  // a right click keeps its URL
            }
            jobId = DownloadMediaUrl(
                context, ShownDownload{*mediaUrl, context.state.urlBoxGeneration == urlBoxTurn});
        }
        RecordDownload(context, one.name, jobId, one.category, one.playPageUrl);
    }
    if (leftOut > 0 && started == 0 && context.state.downloadGeneration == generation) {
        // Nothing of the batch runs, so no progress line will follow: say why.
        context.controls.SetLabelCaption(Label::Status,
                                         std::to_string(leftOut) + " 首已在下载文件夹，未重新下载");
    }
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

JobId StartDownload(AppState& state, const Text& url, ProgressBar& bar, Timer& timer,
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
    JobId jobId = kNoJob;
    StartTransfer(state.downloadEngine, *state.downloadParams, /*follow=*/true, &jobId);
    state.followedJob = jobId;
    return jobId;
}

void OnTrackRightClicked(AppContext& context) {
    // Read before the first wait: the list may be refilled while a play page is on its way.
    std::vector<int> rows = context.controls.SelectedRows();
    if (rows.empty() && context.controls.CurrentRow() >= 0) {
        rows.push_back(context.controls.CurrentRow());
    }
    std::vector<Wanted> wanted;
    for (const int row : rows) {
        wanted.push_back(Wanted{context.controls.CellText(row, kNameColumn),
                                context.controls.CellText(row, kPlayPageColumn),
                                context.state.listedCategory});
    }
    if (wanted.empty()) {
        wanted.push_back(Wanted{});  // no row: resolves the empty address, as a click did
    }
    DownloadAll(context, wanted, /*keepMediaUrl=*/true);
}

void OnDownloadClicked(AppContext& context) {
    const Text songId = context.controls.EditText(EditBox::SongId);
    // A typed song ID was listed under no category: its file gets no genre.
    DownloadAll(context, {Wanted{songId, PlayPageUrlForSong(context.config, songId), Text()}},
                /*keepMediaUrl=*/false);
}

}  // namespace djfetch
