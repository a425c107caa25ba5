#include "download/track_in_folder.h"

#include <sys/stat.h>

#include <algorithm>

#include "download/download_naming.h"
#include "download/start_download.h"
#include "download/track_file_name.h"
#include "engine/download_engine.h"
#include "text/charset.h"
#include "text/plain_name.h"

namespace djfetch {

namespace {

// The site's media files; a track whose media file is not known yet is looked for with it.
constexpr std::string_view kMediaExtension = ".mp4";

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Hidden(const std::string& name) {
    return name.empty() || name.front() == '.';
}

void AddOnce(std::vector<std::string>& names, std::string name) {
    if (Hidden(name) || std::find(names.begin(), names.end(), name) != names.end()) {
        return;
    }
    names.push_back(std::move(name));
}

}  // namespace

std::string TrackFileIn(const std::string& folder, const std::string& fileName) {
    if (Hidden(fileName)) {
        return std::string();
    }
    std::string path = folder + "/" + fileName;
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? path : std::string();
}

std::string TrackFileName(const Text& listedName, std::string_view extension) {
    const std::string stem = SafeFileStem(PlainTrackName(GbkToUtf8(listedName)));
    return stem.empty() ? std::string() : FitFileName(stem, "", extension);
}

std::string RememberMediaFile(AppState& state, const Text& playPageUrl, const Text& mediaUrl) {
    if (playPageUrl.empty()) {
        return std::string();
    }
    return state.mediaFileOfPage[playPageUrl] = Gb18030ToUtf8(DownloadFileNameOf(mediaUrl));
}

TrackFinder::TrackFinder(const AppState& state) : state_(state) {
    for (const DownloadRecord& record : state.downloads) {
        if (record.playPageUrl.empty()) {
            continue;
        }
        const bool finished =
            !record.existingFile.empty() ||
            GetJobInfo(state.downloadEngine, record.jobId).state == JobState::kComplete;
        if (finished) {
            AddOnce(finishedFiles_[record.playPageUrl],
                    FileNameOf(Gb18030ToUtf8(SavedFilePath(state, record))));
        }
    }
}

std::vector<std::string> TrackFinder::Candidates(const Text& listedName,
                                                 const Text& playPageUrl) const {
    std::vector<std::string> names;
    if (const auto finished = finishedFiles_.find(playPageUrl); finished != finishedFiles_.end()) {
        names = finished->second;
    }
    std::string extension(kMediaExtension);
    if (const auto media = state_.mediaFileOfPage.find(playPageUrl);
        media != state_.mediaFileOfPage.end()) {
        AddOnce(names, media->second);
        // A named file keeps its media file's extension.
        if (std::string own = FileExtensionOf(media->second); !own.empty()) {
            extension = std::move(own);
        }
    }
    AddOnce(names, TrackFileName(listedName, extension));
    return names;
}

bool TrackFinder::InListing(const Text& listedName, const Text& playPageUrl) const {
    const std::vector<std::string> names = Candidates(listedName, playPageUrl);
    return std::any_of(names.begin(), names.end(),
                       [this](const std::string& name) { return state_.folderFiles.Has(name); });
}

std::string TrackFinder::OnDisk(const Text& listedName, const Text& playPageUrl,
                                const std::string& folder) const {
    for (const std::string& name : Candidates(listedName, playPageUrl)) {
        if (std::string path = TrackFileIn(folder, name); !path.empty()) {
            return path;
        }
    }
    return std::string();
}

}  // namespace djfetch
