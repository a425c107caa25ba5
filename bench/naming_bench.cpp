// naming_bench [ROWS] [RUNS]: names ROWS finished files (copies of the demo's MP4 sample) after
// their tracks as 按曲名命名 does, rename and tags, against the renames alone; a warm-up pair,
// then RUNS alternating pairs in fresh folders. Prints the medians and the per-pair ratios.

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "download/file_naming.h"
#include "download/track_file_name.h"
#include "media_samples.h"

namespace {

namespace fs = std::filesystem;
using djfetch::NamingTask;

std::string Utf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

// A folder of `rows` downloads named as the media host names them, and their tasks.
std::vector<NamingTask> MakeFolder(const fs::path& folder, int rows) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string_view sample = djfetch::demo::MediaSamples().front();
    std::vector<NamingTask> tasks;
    for (int i = 0; i < rows; ++i) {
        const fs::path file = folder / (std::to_string(116000 + i) + ".mp4");
        std::ofstream(file, std::ios::binary).write(sample.data(), std::ssize(sample));
        tasks.push_back({file.string(),
                         Utf8(u8"DJ默涵 - 沸腾的霓虹（Electro House）") + std::to_string(i % 50),
                         Utf8(u8"电音嗨曲")});
    }
    return tasks;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The whole action: the rename and the tags, one file after another as the window's thread does.
double NameAll(const std::vector<NamingTask>& tasks) {
    const auto start = std::chrono::steady_clock::now();
    for (const NamingTask& task : tasks) {
        const djfetch::NamingOutcome outcome = djfetch::NameFile(task);
        if (outcome.rename == djfetch::RenameOutcome::kFailed ||
            outcome.tags.outcome != djfetch::TagOutcome::kWritten) {
            std::fprintf(stderr, "naming %s failed\n", task.file.c_str());
        }
    }
    return Seconds(std::chrono::steady_clock::now() - start);
}

// The peer: the same renames (with the collision suffixes), no tags.
double RenameAll(const std::vector<NamingTask>& tasks) {
    const auto start = std::chrono::steady_clock::now();
    for (const NamingTask& task : tasks) {
        std::string renamed;
        if (djfetch::RenameWithoutReplacing(task.file, djfetch::SafeFileStem(task.name), ".mp4",
                                            renamed) != 0) {
            std::fprintf(stderr, "renaming %s failed\n", task.file.c_str());
        }
    }
    return Seconds(std::chrono::steady_clock::now() - start);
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
    std::string pattern = (fs::temp_directory_path() / "naming-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr || djfetch::demo::MediaSamples().empty()) {
        std::fprintf(stderr, "no folder or no sample\n");
        return 1;
    }
    const fs::path root(pattern);
    std::vector<double> named;
    std::vector<double> renamed;
    std::vector<double> ratios;
    for (int run = 0; run <= runs; ++run) {  // run 0 is the warm-up
        const double name = NameAll(MakeFolder(root / "name", rows));
        const double rename = RenameAll(MakeFolder(root / "rename", rows));
        if (run > 0) {
            named.push_back(name);
            renamed.push_back(rename);
            ratios.push_back(name / rename);
            std::printf("run %d: name+tags %.3f s, rename only %.3f s\n", run, name, rename);
        }
    }
    std::printf(
        "%d rows of %zu bytes, %d runs: name+tags median %.3f s, rename only median %.3f s,"
        " per-pair ratio median %.1f\n",
        rows, djfetch::demo::MediaSamples().front().size(), runs, Median(named), Median(renamed),
        Median(ratios));
    fs::remove_all(root);
    return 0;
}
