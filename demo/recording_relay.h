#pragma once
// A loopback TCP relay in front of one httplib server that records every request head as it
// passes: httplib keeps headers in a sorted map, but tests need them in the order sent.

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "demo_site.h"

namespace djfetch::demo {

class RecordingRelay {
public:
    using Recorder = std::function<void(RecordedRequest)>;

    // Listens on 127.0.0.1:`listenPort` (0: any) and forwards to 127.0.0.1:`backendPort`.
    RecordingRelay(std::string hostName, int listenPort, int backendPort, Recorder recorder);
    ~RecordingRelay();
    RecordingRelay(const RecordingRelay&) = delete;
    RecordingRelay& operator=(const RecordingRelay&) = delete;

    bool Ok() const { return listenFd_ >= 0; }
    int Port() const { return port_; }
    void Stop();  // closes every connection and joins every thread; idempotent

private:
    struct Connection {
        int clientFd = -1;
        int backendFd = -1;
        std::atomic<bool> done{false};
        std::thread thread;
    };

    void AcceptLoop();
    void Serve(Connection& connection);
    void PumpRequests(int fromFd, int toFd);
    void ReapFinished();

    std::string hostName_;
    int backendPort_;
    Recorder recorder_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;  // guards connections_ and the fds inside them
    std::list<Connection> connections_;
    std::thread acceptThread_;
};

}  // namespace djfetch::demo
