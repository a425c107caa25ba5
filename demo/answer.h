#pragma once
// How both demo hosts answer: one resource (or none) plus the path's fault, with ranges,
// HEAD, pacing and dropped connections written by hand so that faults can bend each of them.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "demo_site.h"
#include "served_files.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace djfetch::demo {

// Lets waits inside answers (delays, hangs, pacing) end at once when the site stops.
class Stopper {
public:
    void Stop();
    bool Stopping() const;
    // Sleeps `ms` milliseconds; false when the site stopped meanwhile.
    bool SleepFor(int64_t ms);
    void WaitForStop();

private:
    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
};

// A body of any size, read piecewise so that gigabytes never sit in memory.
struct Resource {
    int64_t size = 0;
    std::function<void(int64_t offset, char* out, size_t n)> read;
    std::string contentType;
    std::string etag;          // sent as ETag when not empty
    std::string lastModified;  // sent as Last-Modified when not empty
};
std::shared_ptr<const Resource> TextResource(std::string body, std::string contentType);

// Answers to one path past a limit wait, unanswered, until one under way ends: connections in
// a busy server's listen queue, which it takes on only as it lets others go.
class AnswerQueue {
public:
    // Waits for one of `limit` places, in the order requests came (as a listen queue hands
    // connections out); null when the site stops first. The place is given back when the last
    // copy of the result goes.
    static std::shared_ptr<void> Enter(const std::shared_ptr<AnswerQueue>& queue, int limit,
                                       Stopper& stopper);

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    int serving_ = 0;
    int64_t nextTicket_ = 0;  // the next request to come
    int64_t turn_ = 0;        // the first request still waiting
};

// The fault of one request: the path's fault and whether its failing parts still apply.
struct ActiveFault {
    Fault fault;
    bool failing = false;
    int64_t requestNumber = 0;  // 1 for the path's first request
    // Shared by every request to the path: answers under way, and whether the tail went silent.
    std::shared_ptr<std::atomic<int>> concurrent;
    std::shared_ptr<std::atomic<bool>> tailSilenced;
    std::shared_ptr<ServedFiles::Visit> visit;  // the answer's place among files served, if any
    std::shared_ptr<AnswerQueue> queue;
};

class FaultBook {
public:
    void Set(const std::string& path, Fault fault);
    void Clear();
    ActiveFault Take(const std::string& path);  // counts the request
    // The paths with an accept limit, and the limit.
    std::vector<AcceptLimit> AcceptLimits();

private:
    struct Entry {
        Fault fault;
        int64_t requests = 0;
        std::shared_ptr<std::atomic<int>> concurrent = std::make_shared<std::atomic<int>>(0);
        std::shared_ptr<std::atomic<bool>> tailSilenced =
            std::make_shared<std::atomic<bool>>(false);
        std::shared_ptr<AnswerQueue> queue = std::make_shared<AnswerQueue>();
    };
    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

// Writes the answer for `resource` (404 when null) under `active`. `throttleBytesPerSecond`
// applies when the fault sets no rate of its own.
void Answer(const httplib::Request& request, httplib::Response& response,
            std::shared_ptr<const Resource> resource, const ActiveFault& active, Stopper& stopper,
            int64_t throttleBytesPerSecond);

}  // namespace djfetch::demo
