// djfetch-get URL FILE [CONNECTIONS]: downloads one URL with the engine, polling it every
// 100 ms the way the window's progress monitor does, and prints one line: bytes, seconds,
// MiB/s. Exits 0 only when the job completed.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/download_engine.h"
#include "engine/download_params.h"
#include "text/charset.h"

int main(int argc, char** argv) {
    using namespace djfetch;
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: djfetch-get URL FILE [CONNECTIONS]\n");
        return 2;
    }
    DownloadParams params;
    params.blockSize = 4096;
    params.sourceUrl = argv[1];
    params.savePath = Utf8ToGbk(argv[2]);  // the engine takes GBK, as from the window
    params.threadCount = argc == 4 ? std::atoi(argv[3]) : 20;

    DownloadEngineSlot slot;
    const auto start = std::chrono::steady_clock::now();
    StartTransfer(slot, params);
    while (GetJobState(slot) == JobState::kRunning) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // What a progress tick asks for.
        (void)GetSpeed(slot);
        (void)GetReceivedBytes(slot);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int64_t bytes = GetReceivedBytes(slot);
    const bool complete = GetJobState(slot) == JobState::kComplete;
    const JobError error = GetJobError(slot);
    Destroy(slot);

    std::printf("%lld bytes %.3f s %.1f MiB/s%s%s\n", static_cast<long long>(bytes), seconds,
                seconds > 0 ? static_cast<double>(bytes) / (1 << 20) / seconds : 0.0,
                complete ? "" : " failed: ", complete ? "" : JobErrorName(error));
    return complete ? 0 : 1;
}
