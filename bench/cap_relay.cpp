// djfetch-cap-relay LISTEN BACKEND CAP STATUS RETRY_AFTER DELAY_MS [RAISE_TO RAISE_AFTER_S]:
// a host that caps the connections it keeps open for a client, in front of a plain server on
// 127.0.0.1:BACKEND, for the engine benchmarks. Every open TCP connection counts, idle
// kept-alive ones too (as load balancers and many media hosts count them); one past CAP has
// its request answered with STATUS (503 or 429; 0: reset at accept), with Retry-After:
// RETRY_AFTER when it is 0 or more, and is closed. Each request and each refusal waits
// DELAY_MS first. With RAISE_TO the cap becomes that RAISE_AFTER_S seconds after the start.
// On SIGTERM or SIGINT it prints one line: the mean of the connections open (sampled every
// 10 ms from the first connection to the last), their peak, and the refusals.

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "recording_relay.h"

int main(int argc, char** argv) {
    using namespace djfetch::demo;
    using Clock = std::chrono::steady_clock;
    if (argc != 7 && argc != 9) {
        std::fprintf(stderr,
                     "usage: djfetch-cap-relay LISTEN BACKEND CAP STATUS RETRY_AFTER DELAY_MS "
                     "[RAISE_TO RAISE_AFTER_S]\n");
        return 2;
    }
    const int listen = std::atoi(argv[1]);
    const int backend = std::atoi(argv[2]);
    const int cap = std::atoi(argv[3]);
    const int status = std::atoi(argv[4]);
    const int retryAfter = std::atoi(argv[5]);
    const auto delay = std::chrono::milliseconds(std::atoi(argv[6]));
    const int raiseTo = argc == 9 ? std::atoi(argv[7]) : cap;
    const auto raiseAfter = std::chrono::seconds(argc == 9 ? std::atoi(argv[8]) : 0);

    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // every thread after this one inherits it

    const auto start = Clock::now();
    RecordingRelay relay(
        "media", listen, backend, [](RecordedRequest) {},
        [&] {
            const int now = Clock::now() - start >= raiseAfter ? raiseTo : cap;
            return std::vector<AcceptLimit>{{std::string(), now, status, retryAfter}};
        },
        delay);
    if (!relay.Ok()) {
        std::fprintf(stderr, "cannot listen on %d\n", listen);
        return 1;
    }
    std::atomic<bool> stopping{false};
    double sum = 0;
    long samples = 0;
    long pending = 0;  // samples of 0 since the last open one: counted once another opens
    std::thread sampler([&] {
        while (!stopping) {
            const int open = relay.OpenConnections(std::string());
            if (open > 0) {
                samples += pending + 1;
                sum += open;
                pending = 0;
            } else if (samples > 0) {
                ++pending;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    int signal = 0;
    sigwait(&stop, &signal);
    stopping = true;
    sampler.join();
    std::printf("%.2f %d %d\n", samples > 0 ? sum / static_cast<double>(samples) : 0.0,
                relay.PeakOpen(), relay.Refusals());
    std::fflush(stdout);
    relay.Stop();
    return 0;
}
