#pragma once
// A loopback TCP relay in front of one httplib server that records every request head as it
// passes: httplib keeps headers in a sorted map, but tests need them in the order sent.

#include <atomic>
#include <chrono>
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
    // The caps in force now (asked at every accept, so they may change while it runs).
    using AcceptLimits = std::function<std::vector<AcceptLimit>()>;

    // Listens on 127.0.0.1:`listenPort` (0: any) and forwards to 127.0.0.1:`backendPort`. A
    // connection accepted while the open connections a cap counts reach it is turned away as
    // the cap says. Each request (and each refusal) waits `requestDelay` first: a host that
    // far away.
    RecordingRelay(std::string hostName, int listenPort, int backendPort, Recorder recorder,
                   AcceptLimits acceptLimits = nullptr,
                   std::chrono::milliseconds requestDelay = std::chrono::milliseconds(0));
    ~RecordingRelay();
    RecordingRelay(const RecordingRelay&) = delete;
    RecordingRelay& operator=(const RecordingRelay&) = delete;

    bool Ok() const { return listenFd_ >= 0; }
    int Port() const { return port_; }

    // Connections open now that a cap for `path` counts (empty: every one), and the most that
    // were open at once since the relay started or the peak was last cleared.
    int OpenConnections(const std::string& path);
    int PeakOpen();
    void ClearPeak();
    // Connections turned away past a cap so far.
    int Refusals() const { return refusals_.load(); }
    void Stop();  // closes every connection and joins every thread; idempotent

private:
    struct Connection {
        int clientFd = -1;
        int backendFd = -1;
        std::atomic<bool> done{false};
        bool refusing = false;  // turned away past a cap: answered and closed, never counted
        int64_t id = 0;
        std::string path;  // of its first request; empty before it arrived
        std::thread thread;
    };

    void AcceptLoop();
    const AcceptLimit* OverLimit(const std::vector<AcceptLimit>& limits);  // with mutex_ held
    int CountOpen(const std::string& path) const;                          // with mutex_ held
    void Serve(Connection& connection);
    void Refuse(Connection& connection, AcceptLimit limit);
    void PumpRequests(Connection& connection, int fromFd, int toFd);
    void ReapFinished();

    std::string hostName_;
    int backendPort_;
    Recorder recorder_;
    AcceptLimits acceptLimits_;
    std::chrono::milliseconds requestDelay_;
    int peakOpen_ = 0;  // guarded by mutex_
    std::atomic<int> refusals_{0};
    int64_t accepted_ = 0;  // guarded by mutex_
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;  // guards connections_ and the fds inside them
    std::list<Connection> connections_;
    std::thread acceptThread_;
};

}  // namespace djfetch::demo
