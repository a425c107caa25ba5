// djfetch-demo-site: serves the demo site and its media host on loopback until stopped.
//   djfetch-demo-site [--port N] [--media-port M] [--throttle KIB] [--page-delay MS]
//                     [--media-cert PEM --media-key PEM] [--log]

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "build_config.h"
#include "demo_site.h"

namespace {

bool ParseNumber(const char* text, long long low, long long high, long long& value) {
    char* end = nullptr;
    errno = 0;
    long long parsed = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

int Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--port N] [--media-port M] [--throttle KIB] [--page-delay MS]\n"
                 "          [--media-cert PEM --media-key PEM] [--log]\n"
                 "  --port N        site port on 127.0.0.1 (default %d)\n"
                 "  --media-port M  media host port on 127.0.0.1 (default %d)\n"
                 "  --throttle KIB  media rate cap per connection in KiB/s (default 0: none)\n"
                 "  --page-delay MS every category page waits MS before it answers (default 0)\n"
                 "  --media-cert PEM, --media-key PEM\n"
                 "                  the media host serves https with this certificate and key\n"
                 "  --log           prints each request as it comes: host, method, target\n",
                 program, DJFETCH_SITE_PORT, DJFETCH_MEDIA_PORT);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    djfetch::demo::DemoSite::Options options;
    long long pageDelayMs = 0;
    bool logRequests = false;
    options.sitePort = DJFETCH_SITE_PORT;
    options.mediaPort = DJFETCH_MEDIA_PORT;
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        if (flag == "--help" || flag == "-h")
            return Usage(argv[0]), 0;
        if (flag == "--log") {
            logRequests = true;
            continue;
        }
        long long value = 0;
        if (i + 1 >= argc)
            return Usage(argv[0]);
        const char* argument = argv[++i];
        if (flag == "--port" && ParseNumber(argument, 0, 65535, value)) {
            options.sitePort = static_cast<int>(value);
        } else if (flag == "--media-port" && ParseNumber(argument, 0, 65535, value)) {
            options.mediaPort = static_cast<int>(value);
        } else if (flag == "--throttle" && ParseNumber(argument, 0, 1 << 30, value)) {
            options.throttleBytesPerSecond = value * 1024;
        } else if (flag == "--page-delay" && ParseNumber(argument, 0, 3600000, value)) {
            pageDelayMs = value;
        } else if (flag == "--media-cert") {
            options.mediaCertFile = argument;
        } else if (flag == "--media-key") {
            options.mediaKeyFile = argument;
        } else {
            return Usage(argv[0]);
        }
    }

    // Block the stop signals before any thread starts, so only sigwait below receives them.
    // A shell starts background jobs with SIGINT ignored, and sigwait never sees an ignored one.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    if (options.mediaCertFile.empty() != options.mediaKeyFile.empty())
        return Usage(argv[0]);
    djfetch::demo::DemoSite site(options);
    if (!site.Ok()) {
        std::fprintf(stderr, "djfetch-demo-site: cannot listen on 127.0.0.1 ports %d and %d\n",
                     options.sitePort, options.mediaPort);
        return 1;
    }
    // A slow site, for trying the window by hand while a page is on its way.
    if (pageDelayMs > 0) {
        djfetch::demo::Fault slow;
        slow.delayMs = static_cast<int>(pageDelayMs);
        for (const std::string& path : djfetch::demo::CategoryPaths())
            site.SetFault("/" + path, slow);
    }
    std::printf("%s %s\n", site.SiteBaseUrl().c_str(), site.MediaBaseUrl().c_str());
    std::fflush(stdout);

    // With --log, the requests that came in are printed every 50 ms, for hand checks that
    // count what the program asked for.
    size_t printed = 0;
    const timespec logEvery{0, 50 * 1000 * 1000};
    while (logRequests && sigtimedwait(&stopSignals, nullptr, &logEvery) < 0) {
        const std::vector<djfetch::demo::RecordedRequest> requests = site.Requests();
        for (; printed < requests.size(); ++printed) {
            const djfetch::demo::RecordedRequest& request = requests[printed];
            std::printf("%s %s %s\n", request.host.c_str(), request.method.c_str(),
                        request.target.c_str());
        }
        std::fflush(stdout);
    }
    int received = 0;
    if (!logRequests)
        sigwait(&stopSignals, &received);
    return 0;
}
