// djfetch-get [--ca-file PEM] URL FILE [URL FILE]... [CONNECTIONS]: downloads every URL into its
// FILE through one engine (and its queue), asking for the figures every 100 ms the way the
// window's progress monitor does, and prints one line: bytes, seconds, MiB/s, plus a line per job that did not
// complete. CONNECTIONS (20 by default) applies to every job; --ca-file trusts that authority's
// certificates for https instead of the system's (a bench server's own authority). Exits 0 only
// when every job completed.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/download_engine.h"
#include "engine/download_params.h"
#include "text/charset.h"

int main(int argc, char** argv) {
    using namespace djfetch;
    std::string caFile;
    if (argc > 2 && std::string(argv[1]) == "--ca-file") {
        caFile = argv[2];
        argv += 2;
        argc -= 2;
    }
    const int args = argc - 1;
    if (args < 2) {
        std::fprintf(stderr,
                     "usage: djfetch-get [--ca-file PEM] URL FILE [URL FILE]... [CONNECTIONS]\n");
        return 2;
    }
    const int connections = args % 2 == 1 ? std::atoi(argv[argc - 1]) : 20;
    const int pairs = args / 2;

    DownloadEngineSlot slot;
    std::vector<JobId> ids;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < pairs; ++i) {
        DownloadParams params;
        params.blockSize = 4096;
        params.sourceUrl = argv[1 + 2 * i];
        params.savePath = Utf8ToGbk(argv[2 + 2 * i]);  // the engine takes GBK, as from the window
        params.threadCount = connections;
        params.caFile = caFile;
        JobId id = kNoJob;
        StartTransfer(slot, params, true, &id);
        ids.push_back(id);
    }
    const auto ended = [&] {
        for (const JobId id : ids) {
            const JobState state = GetJobInfo(slot, id).state;
            if (state == JobState::kRunning || state == JobState::kQueued) {
                return false;
            }
        }
        return true;
    };
    // The end is looked for every 5 ms, so the time measured is the engine's and not up to a
    // tick more; the figures a progress tick asks for are asked every 100 ms.
    for (int poll = 1; !ended(); ++poll) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (poll % 20 == 0) {
            (void)GetSpeed(slot);
            (void)GetReceivedBytes(slot);
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int64_t bytes = 0;
    int failed = 0;
    for (int i = 0; i < pairs; ++i) {
        const JobInfo info = GetJobInfo(slot, ids[i]);
        bytes += info.receivedBytes;
        if (info.state != JobState::kComplete) {
            ++failed;
            std::printf("%s failed: %s\n", argv[2 + 2 * i], JobErrorName(info.error));
        }
    }
    Destroy(slot);

    std::printf("%lld bytes %.3f s %.1f MiB/s%s\n", static_cast<long long>(bytes), seconds,
                seconds > 0 ? static_cast<double>(bytes) / (1 << 20) / seconds : 0.0,
                failed == 0 ? "" : " failed");
    return failed == 0 ? 0 : 1;
}
