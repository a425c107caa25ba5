// How fast a large category page goes through the track-link pattern: a page of about 2 MB
// with 10,000 links, converted from UTF-8, matched, and every row's two groups read back.
// Usage: regex_bench [LINKS] [RUNS]

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "text/charset.h"
#include "text/regex_object.h"

namespace {

constexpr const char* kTrackLinkPattern =
    "<td><a href=#引号(.*?)#引号 id=#引号(.*?)#引号 target=#引号play#引号>(.*?)</a>";

std::string Utf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

// A UTF-8 page shaped like the site's category lists: a table row per track, with padding
// markup around each link so that the page reaches about 200 bytes per track.
std::string MakePage(int links) {
    std::string page =
        "<html><head><title>" + Utf8(u8"电音嗨曲") + "</title></head><body><table>\n";
    const std::string name = Utf8(u8"慢摇串烧 舞曲名称 第");
    const std::string padding =
        "<td class=\"time\">2024-05-01</td><td class=\"hits\"><span>12345</span></td>";
    for (int i = 0; i < links; ++i) {
        const std::string id = std::to_string(100000 + i);
        page += "<tr class=\"row\"><td><a href=\"m/" + id + "/\" id=\"" + id +
                "\" target=\"play\">" + name + std::to_string(i) + Utf8(u8"首") + "</a></td>" +
                padding + "</tr>\n";
    }
    return page + "</table></body></html>\n";
}

// CPU time of this thread: on a shared machine wall-clock figures mostly measure the others.
double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// "best / median" of the runs: the best shows the code, the median what a busy machine gives.
std::string Figure(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    char text[64];
    std::snprintf(text, sizeof text, "%7.2f / %7.2f ms", values.front(), values[values.size() / 2]);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const int links = argc > 1 ? std::stoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::stoi(argv[2]) : 15;
    const std::string body = MakePage(links);

    std::vector<double> convertMs, matchMs, readMs;
    int matched = 0;
    std::size_t readBytes = 0;
    djfetch::Text page;
    for (int run = 0; run < runs; ++run) {
        const double t0 = ThreadCpuMs();
        page = djfetch::Utf8ToGbk(body);
        const double t1 = ThreadCpuMs();
        djfetch::RegexObject regex;
        if (!regex.Create(kTrackLinkPattern, page, false, false, true, true)) {
            std::fprintf(stderr, "the pattern failed\n");
            return 1;
        }
        const double t2 = ThreadCpuMs();
        matched = regex.MatchCount();
        readBytes = 0;
        for (int i = 1; i <= matched; ++i) {
            readBytes += regex.SubMatchText(i, 3).size() + regex.SubMatchText(i, 1).size();
        }
        const double t3 = ThreadCpuMs();
        convertMs.push_back(t1 - t0);
        matchMs.push_back(t2 - t1);
        readMs.push_back(t3 - t2);
    }

    std::printf("page: %zu bytes UTF-8, %zu bytes GBK, %d links, %d matched (%zu bytes read)\n",
                body.size(), page.size(), links, matched, readBytes);
    std::printf("best / median of %d runs (CPU time of the thread):\n", runs);
    std::printf("  Utf8ToGbk            %s\n", Figure(convertMs).c_str());
    std::printf("  RegexObject::Create  %s  (GBK to UTF-8, the global match, offsets)\n",
                Figure(matchMs).c_str());
    std::printf("  read groups 3 and 1  %s\n", Figure(readMs).c_str());
    return matched == links ? 0 : 1;
}
