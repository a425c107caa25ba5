#pragma once
// A loopback TCP relay in front of one httplib server that records every request head as it
// passes: httplib keeps headers in a sorted map, but tests need them in the order sent.

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "demo_site.h"

namespace djfetch::demo {

class RecordingRelay {
public:
    using Recorder = std::function<void(RecordedRequest)>;
    // The paths whose connections the host keeps below a bound, with that bound.
    using AcceptLimits = std::function<std::vector<std::pair<std::string, int>>()>;

    // Listens on 127.0.0.1:`listenPort` (0: any) and forwards to 127.0.0.1:`backendPort`. A
    // connection accepted while the open connections for a limited path (those that carried a
    // request for it, or none yet) reach its bound is reset at once, before its request is read.
    RecordingRelay(std::string hostName, int listenPort, int backendPort, Recorder recorder,
                   AcceptLimits acceptLimits = nullptr);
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
        std::string path;  // of its first request; empty before it arrived
        std::thread thread;
    };

    void AcceptLoop();
    bool OverLimit();  // with mutex_ held
    void Serve(Connection& connection);
    void PumpRequests(Connection& connection, int fromFd, int toFd);
    void ReapFinished();

    std::string hostName_;
    int backendPort_;
    Recorder recorder_;
    AcceptLimits acceptLimits_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;  // guards connections_ and the fds inside them
    std::list<Connection> connections_;
    std::thread acceptThread_;
};

}  // namespace djfetch::demo
