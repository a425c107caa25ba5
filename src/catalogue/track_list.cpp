#include "catalogue/track_list.h"

#include "download/track_in_folder.h"
#include "text/regex_object.h"

namespace djfetch {

const std::string_view TrackLinkPattern =
    "<td><a href=#引号(.*?)#引号 id=#引号(.*?)#引号 target=#引号play#引号>(.*?)</a>";

namespace {

constexpr std::string_view kPatternFailedMessage = "正则创建失败，请检查正则表达式语句是否有误！";
constexpr std::string_view kNoMatchMessage = "匹配失败，请检检查正则语句是否有误，数量：0";

constexpr int kHrefGroup = 1;
constexpr int kNameGroup = 3;

}  // namespace

int FillTrackList(AppContext& context, const Text& page, std::string_view pattern) {
    AppState& state = context.state;
    Controls& controls = context.controls;
    // A selection made while this fill lets events through empties the list and bumps the
    // generation; from then on the rows belong to the newer fill.
    const uint64_t generation = state.fillGeneration;

    RegexObject regex;
    if (!regex.Create(pattern, page, /*caseSensitive=*/false, /*multiline=*/false,
                      /*global=*/true, /*expandQuotes=*/true)) {
        controls.ShowErrorMessage(Text(kPatternFailedMessage));
        return 0;
    }
    const int matchCount = regex.MatchCount();
    if (matchCount == 0) {
        controls.ShowErrorMessage(Text(kNoMatchMessage));
        return 0;
    }

    // Rows whose tracks are in the download folder (as last read) carry a mark from the start.
    const TrackFinder finder(state);
    int appended = 0;
    for (int match = 1; match <= matchCount; ++match) {
        const Text name = regex.SubMatchText(match, kNameGroup);
        const Text playPageUrl = context.config.siteBaseUrl + regex.SubMatchText(match, kHrefGroup);
        state.lastAddedRow = controls.AppendRow();
        controls.SetCellText(state.lastAddedRow, kNameColumn, name);
        controls.SetCellText(state.lastAddedRow, kPlayPageColumn, playPageUrl);
        if (finder.InListing(name, playPageUrl)) {
            controls.MarkRowDownloaded(state.lastAddedRow, true);
        }
        ++appended;
        controls.ProcessPendingEvents();
        if (state.fillGeneration != generation) {
            break;
        }
    }
    return appended;
}

}  // namespace djfetch
