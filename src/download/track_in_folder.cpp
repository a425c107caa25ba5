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

// The file name `plain` (valid UTF-8, as the converter gives it) takes when it needs none of
// the name rules: no character a stick refuses or a control, nothing to trim at the ends, no
// device name, short enough for the limits. Most track names are such; checking them in one
// pass saves decoding every character. Empty when a rule would apply.
std::string NameWithoutRules(const std::string& plain, std::string_view extension) {
    // UTF-16 units never outnumber UTF-8 bytes, so the byte count bounds both limits.
    if (plain.empty() || plain.size() + extension.size() > kMaxFileNameBytes ||
        plain.front() == '.' || plain.front() == ' ' || plain.back() == '.' ||
        plain.back() == ' ' || plain.size() <= 4) {
        return std::string();  // short stems may be device names: the rules decide
    }
    for (size_t i = 0; i < plain.size(); ++i) {
        const auto byte = static_cast<unsigned char>(plain[i]);
        if (byte < 0x20 || byte == 0x7F ||
            std::string_view("\\/:*?\"<>|").find(static_cast<char>(byte)) !=
                std::string_view::npos) {
            return std::string();
        }
        // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
        if (byte == 0xC2 && i + 1 < plain.size() &&
            static_cast<unsigned char>(plain[i + 1]) < 0xA0) {
            return std::string();
        }
    }
    return plain + std::string(extension);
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
    const std::string plain = PlainTrackName(GbkToUtf8(listedName));
    if (std::string name = NameWithoutRules(plain, extension); !name.empty()) {
        return name;
    }
    const std::string stem = SafeFileStem(plain);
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
    // As Candidates, without gathering them: asked for every row of a list.
    const FolderListing& folder = state_.folderFiles;
    if (const auto finished = finishedFiles_.find(playPageUrl); finished != finishedFiles_.end()) {
        for (const std::string& name : finished->second) {
            if (folder.Has(name)) {
                return true;
            }
        }
    }
    std::string extension(kMediaExtension);
    if (const auto media = state_.mediaFileOfPage.find(playPageUrl);
        media != state_.mediaFileOfPage.end()) {
        if (!Hidden(media->second) && folder.Has(media->second)) {
            return true;
        }
        if (std::string own = FileExtensionOf(media->second); !own.empty()) {
            extension = std::move(own);
        }
    }
    return folder.Size() > 0 && folder.Has(TrackFileName(listedName, extension));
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
