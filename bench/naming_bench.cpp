// naming_bench [ROWS] [RUNS] [MIB] [PEER]: names ROWS finished files of MIB MiB (the demo's MP4
// sample, its media box grown to that size) after their tracks as 按曲名命名 does (rename with the
// case-blind collision check, tags in a hidden copy, fdatasync, rename over), against PEER
// (bench/naming_peer.py: the same work in Python with mutagen, by Debian's /usr/bin/python3). A
// warm-up pair, then RUNS pairs in fresh folders, the order inside a pair alternating; prints the
// medians and the per-pair ratios ours/peer. The folders are made under TMPDIR (the disk to measure
// on). The peer needs python3-mutagen (Debian), installed by hand for this bench only.

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "download/file_naming.h"
#include "download/folder_names.h"
#include "download/track_file_name.h"
#include "download/track_tags.h"
#include "media_samples.h"

namespace {

namespace fs = std::filesystem;
using djfetch::NamingTask;

std::string Utf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

// The sample with its last box, the media data, grown to make the file `bytes` long: the tags
// are written as into a real track of that size, whose media TagLib and mutagen move whole.
std::string TrackOfSize(size_t bytes) {
    std::string track(djfetch::demo::MediaSamples().front());
    size_t at = 0;
    size_t last = 0;
    while (at + 8 <= track.size()) {
        last = at;
        const auto byte = [&](size_t i) { return static_cast<uint8_t>(track[at + i]); };
        at += static_cast<size_t>(byte(0)) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
    }
    if (track.compare(last + 4, 4, "mdat") != 0 || bytes <= track.size()) {
        return track;
    }
    const size_t boxSize = bytes - last;
    track.resize(bytes, '\x55');
    for (int i = 0; i < 4; ++i) {
        track[last + static_cast<size_t>(i)] = static_cast<char>(boxSize >> (24 - 8 * i) & 0xFF);
    }
    return track;
}

// A folder of `rows` downloads named as the media host names them, on disk, and their tasks.
std::vector<NamingTask> MakeFolder(const fs::path& folder, int rows, const std::string& track) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::vector<NamingTask> tasks;
    for (int i = 0; i < rows; ++i) {
        const fs::path file = folder / (std::to_string(116000 + i) + ".mp4");
        std::ofstream(file, std::ios::binary).write(track.data(), std::ssize(track));
        tasks.push_back({file.string(),
                         Utf8(u8"DJ默涵 - 沸腾的霓虹（Electro House）") + std::to_string(i % 50),
                         Utf8(u8"电音嗨曲")});
    }
    sync();  // the setup's writes are not flushed inside the timed part
    return tasks;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The whole action: one batch, one file after another as the namer's thread does.
double NameAll(const std::vector<NamingTask>& tasks) {
    const auto start = std::chrono::steady_clock::now();
    djfetch::FolderNames names;
    for (const NamingTask& task : tasks) {
        const djfetch::NamingOutcome outcome = djfetch::NameFile(task, names);
        if (outcome.rename == djfetch::RenameOutcome::kFailed ||
            outcome.tags.outcome != djfetch::TagOutcome::kWritten) {
            std::fprintf(stderr, "naming %s failed\n", task.file.c_str());
        }
    }
    return Seconds(std::chrono::steady_clock::now() - start);
}

// The peer on the same tasks, as the seconds it reports for its loop.
double PeerAll(const std::string& peer, const fs::path& folder,
               const std::vector<NamingTask>& tasks) {
    const fs::path list = folder.parent_path() / "peer-tasks.txt";
    {
        std::ofstream out(list);
        for (const NamingTask& task : tasks) {
            const djfetch::TrackTags tags = djfetch::TagsFromName(task.name, task.genre);
            out << task.file << '\t' << djfetch::SafeFileStem(task.name) << '\t' << tags.title
                << '\t' << tags.artist << '\t' << tags.genre << '\n';
        }
    }
    const std::string command = "/usr/bin/python3 '" + peer + "' '" + list.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    double seconds = -1;
    if (pipe == nullptr || std::fscanf(pipe, "%lf", &seconds) != 1) {
        std::fprintf(stderr, "the peer gave no time\n");
    }
    if (pipe != nullptr) {
        pclose(pipe);
    }
    return seconds;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 200;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    const double mib = argc > 3 ? std::atof(argv[3]) : 2;
    const std::string peer = argc > 4 ? argv[4] : "bench/naming_peer.py";
    std::string pattern = (fs::temp_directory_path() / "naming-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr || djfetch::demo::MediaSamples().empty()) {
        std::fprintf(stderr, "no folder or no sample\n");
        return 1;
    }
    const fs::path root(pattern);
    const std::string track = TrackOfSize(static_cast<size_t>(mib * (1 << 20)));
    std::vector<double> ours;
    std::vector<double> peers;
    std::vector<double> ratios;
    for (int run = 0; run <= runs; ++run) {  // run 0 is the warm-up
        double own = 0;
        double other = 0;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == (run % 2 == 0)) {
                own = NameAll(MakeFolder(root / "ours", rows, track));
            } else {
                other = PeerAll(peer, root / "peer", MakeFolder(root / "peer", rows, track));
            }
        }
        if (run > 0) {
            ours.push_back(own);
            peers.push_back(other);
            ratios.push_back(own / other);
            std::printf("run %d: djfetch %.3f s, peer %.3f s, ratio %.2f\n", run, own, other,
                        own / other);
        }
    }
    std::printf(
        "%d rows of %zu bytes, %d runs: djfetch median %.3f s, peer median %.3f s, per-pair "
        "ratio median %.2f (min %.2f, max %.2f)\n",
        rows, track.size(), runs, Median(ours), Median(peers), Median(ratios),
        *std::min_element(ratios.begin(), ratios.end()),
        *std::max_element(ratios.begin(), ratios.end()));
    fs::remove_all(root);
    return 0;
}
