/*
 * Implements how the demo hosts answer a request. FaultBook keeps each path's fault, counts its
 * requests and hands each request an ActiveFault that shares per-path counters, a silenced-tail
 * flag and a queue. Answer then takes a place under the path's limits, applies hangs and delays,
 * chooses the status and resource, and resolves a single byte range. It builds a BodyPlan that
 * SetBody streams through a content provider. Every wait polls or waits on the Stopper, which the
 * provider captures by reference, so the Stopper must outlive any response still streaming.
 */
#include "answer.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace djfetch::demo {

// The flag is set under the lock before notifying, so a waiter checking its predicate cannot miss
// it; every SleepFor and WaitForStop wakes.
void Stopper::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
}

bool Stopper::Stopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
}

// wait_for with a predicate returns true once stopping_ holds, even if it already held on entry;
// negated, true means the full sleep passed.
bool Stopper::SleepFor(int64_t ms) {
    std::unique_lock lock(mutex_);
    return !stopped_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

void Stopper::WaitForStop() {
    std::unique_lock lock(mutex_);
    stopped_.wait(lock, [this] { return stopping_; });
}

// The read lambda owns the string, so the body lives as long as any copy of the resource. read
// does no bounds check: callers keep offset + n within size, as SetBody does by reading at most
// plan.length - sent bytes.
std::shared_ptr<const Resource> TextResource(std::string body, std::string contentType) {
    auto text = std::make_shared<const std::string>(std::move(body));
    auto resource = std::make_shared<Resource>();
    resource->size = static_cast<int64_t>(text->size());
    resource->read = [text](int64_t offset, char* out, size_t n) {
        std::copy_n(text->data() + offset, n, out);
    };
    resource->contentType = std::move(contentType);
    return resource;
}

void Gate::Open() {
    {
        std::lock_guard lock(mutex_);
        open_ = true;
    }
    opened_.notify_all();
}

// True if the gate opened within `limit`, at once if it was already open.
bool Gate::WaitFor(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return opened_.wait_for(lock, limit, [this] { return open_; });
}

// A ticket queue. With limit 2, tickets 0 and 1 pass straight through. Ticket 2 waits until
// serving_ drops below 2 and turn_ reaches 2, so places go out in arrival order.
std::shared_ptr<void> AnswerQueue::Enter(const std::shared_ptr<AnswerQueue>& queue, int limit,
                                         Stopper& stopper) {
    std::unique_lock lock(queue->mutex_);
    const int64_t ticket = queue->nextTicket_++;
    while (queue->serving_ >= limit || queue->turn_ != ticket) {
        // Woken when a place frees; the short wait lets a stopping site end the queue.
        queue->freed_.wait_for(lock, std::chrono::milliseconds(20));
        if (stopper.Stopping()) {
            // Its turn passes on, so the ones behind it are not stuck.
            if (queue->turn_ == ticket)
                ++queue->turn_;
            return nullptr;
        }
    }
    // Advancing turn_ and notifying lets the next ticket re-check at once instead of waiting out
    // its 20 ms.
    ++queue->turn_;
    ++queue->serving_;
    queue->freed_.notify_all();  // the next in line may fit too
    // The pointer aliases the queue so callers can test it for null. The deleter's copy keeps the
    // queue alive until the place is given back, decremented under the lock.
    return std::shared_ptr<void>(queue.get(), [queue](void*) {
        {
            std::lock_guard lock(queue->mutex_);
            --queue->serving_;
        }
        queue->freed_.notify_all();
    });
}

// A fresh Entry resets the request count and gives the path new shared counters, a new tail flag
// and a new queue. Requests still holding the old ones release only those.
void FaultBook::Set(const std::string& path, Fault fault) {
    std::lock_guard lock(mutex_);
    entries_[path] = Entry{std::move(fault), 0};
}

void FaultBook::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

// An unknown path yields a default ActiveFault: not failing, with null shared pointers. visit is
// never filled here.
ActiveFault FaultBook::Take(const std::string& path) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(path);
    if (it == entries_.end())
        return {};
    Entry& entry = it->second;
    ++entry.requests;
    ActiveFault active;
    active.fault = entry.fault;
    active.requestNumber = entry.requests;
    active.concurrent = entry.concurrent;
    active.tailSilenced = entry.tailSilenced;
    active.queue = entry.queue;
    // A negative dropTimes fails every request. With dropTimes 2, requests 1 and 2 are failing and
    // request 3 on are not.
    active.failing = entry.fault.dropTimes < 0 || entry.requests <= entry.fault.dropTimes;
    return active;
}

// Copies under the lock; only positive accept limits are listed.
std::vector<AcceptLimit> FaultBook::AcceptLimits() {
    std::lock_guard lock(mutex_);
    std::vector<AcceptLimit> limits;
    for (const auto& [path, entry] : entries_) {
        if (entry.fault.acceptLimit > 0)
            limits.push_back({path, entry.fault.acceptLimit, entry.fault.acceptLimitStatus,
                              entry.fault.retryAfterSeconds});
    }
    return limits;
}

namespace {

struct ByteRange {
    int64_t first = 0;
    int64_t length = 0;
};

// The single range asked for, clipped to `size`; nullopt when none was asked for (or several,
// which are answered with the whole body); a length of -1 when it cannot be satisfied.
std::optional<ByteRange> AskedRange(const httplib::Request& request, int64_t size) {
    // Worked cases for size 1000. "bytes=-200" gives {800, 200}. "bytes=900-" has a negative last,
    // so end is 999, giving {900, 100}. "bytes=1000-" and "bytes=-0" cannot be satisfied.
    if (request.ranges.size() != 1)
        return std::nullopt;
    auto [first, last] = request.ranges.front();
    ByteRange range;
    if (first < 0) {  // the last `last` bytes
        int64_t suffix = std::min<int64_t>(last, size);
        if (suffix <= 0)
            return ByteRange{0, -1};
        return ByteRange{size - suffix, suffix};
    }
    if (first >= size)
        return ByteRange{0, -1};
    int64_t end = (last < 0 || last >= size) ? size - 1 : last;
    if (end < first)
        return ByteRange{0, -1};
    return ByteRange{first, end - first + 1};
}

// Only 302 and 404 get their own reason; any other code below 400 reads "See Other".
std::string StatusPage(int status) {
    std::string code = std::to_string(status);
    const char* reason = status == 302   ? "Found"
                         : status == 404 ? "Not Found"
                         : status < 400  ? "See Other"
                         : status < 500  ? "Client Error"
                                         : "Server Error";
    return "<html><head><meta charset=\"utf-8\"><title>" + code + "</title></head><body><h1>" +
           code + " " + reason + "</h1></body></html>\n";
}

// What one body sends: bytes [offset, offset + length) of the resource, then `extra` filler
// bytes, paced at `bytesPerSecond`; cut short after `dropAfter` bytes, or left silent (the
// connection open) after `silentAfter` bytes. -1: no drop, no silence.
struct BodyPlan {
    int64_t offset = 0;
    int64_t length = 0;
    int64_t extra = 0;
    int64_t dropAfter = -1;
    int64_t silentAfter = -1;
    int64_t holdAfter = -1;  // wait for `gate` once this many bytes are out
    std::shared_ptr<Gate> gate;
    int64_t bytesPerSecond = 0;
    bool announceLength = true;
    std::shared_ptr<void> seat;  // the answer's place under the path's limit, while it runs
    std::shared_ptr<WholeBodyCount> wholeBodies;  // a whole body to a ranged request: counted
    std::shared_ptr<ServedFiles::Visit> visit;
};

// Gives a place taken under a path's limit of concurrent answers back when the last copy goes.
std::shared_ptr<void> Seat(const std::shared_ptr<std::atomic<int>>& concurrent) {
    // The deleter runs even though the stored pointer is null, so this seat tests false yet still
    // gives the place back when its last copy goes.
    return std::shared_ptr<void>(nullptr, [concurrent](void*) { concurrent->fetch_sub(1); });
}

// Filler past the range: unlike the resource's own bytes, so a client that stores them shows.
constexpr char kFillerByte = '\xEE';

void SetBody(httplib::Response& response, std::shared_ptr<const Resource> resource, BodyPlan plan,
             Stopper& stopper) {
    const int64_t total = plan.length + plan.extra;
    if (plan.announceLength)
        response.set_header("Content-Length", std::to_string(total));
    // The provider without a length leaves our own Content-Length and ranges alone.
    response.set_content_provider(resource->contentType, [resource, plan, total, &stopper](
                                                             size_t, httplib::DataSink& sink) {
        // With dropAfter 1000 and a total of 5000, the loop stops at 1000 bytes and the provider
        // returns false.
        const int64_t limit = plan.dropAfter >= 0 ? std::min(total, plan.dropAfter) : total;
        // About twenty chunks a second. At 100000 B/s a chunk is 5000 bytes; at 4000 B/s it is
        // 200, raised to 512.
        const int64_t chunk = plan.bytesPerSecond > 0
                                  ? std::clamp<int64_t>(plan.bytesPerSecond / 20, 512, 16 * 1024)
                                  : 64 * 1024;
        std::vector<char> buffer(static_cast<size_t>(chunk));
        const auto start = std::chrono::steady_clock::now();
        int64_t sent = 0;
        bool held = false;
        // Counted while read past its threshold, until this answer ends in any way.
        struct Reading {
            WholeBodyCount* count = nullptr;
            ~Reading() {
                if (count)
                    count->now.fetch_sub(1);
            }
        } reading;
        while (sent < limit) {
            // The peak is raised by a compare-exchange loop, so concurrent readers never lower it.
            // The Reading destructor undoes the count on every return path.
            if (plan.wholeBodies && !reading.count && sent >= plan.wholeBodies->readPast) {
                reading.count = plan.wholeBodies.get();
                const int now = reading.count->now.fetch_add(1) + 1;
                int peak = reading.count->peak.load();
                while (now > peak && !reading.count->peak.compare_exchange_weak(peak, now)) {
                }
            }
            // The gate is polled every 20 ms so that a stopping site ends the hold.
            if (plan.gate && !held && sent >= plan.holdAfter) {
                held = true;
                while (!plan.gate->WaitFor(std::chrono::milliseconds(20))) {
                    if (stopper.Stopping())
                        return false;
                }
            }
            if (plan.silentAfter >= 0 && sent >= plan.silentAfter) {
                stopper.WaitForStop();  // headers and some bytes out, then silence
                return false;
            }
            if (plan.bytesPerSecond > 0) {
                // Byte `sent` is due sent / rate seconds after the start. At 100000 B/s, byte
                // 50000 is due at 500 ms, and only the remaining difference is slept.
                auto due = start + std::chrono::microseconds(sent * 1000000 / plan.bytesPerSecond);
                auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                    due - std::chrono::steady_clock::now());
                if (wait.count() > 0 && !stopper.SleepFor(wait.count()))
                    return false;
            }
            if (stopper.Stopping())
                return false;
            // Each chunk ends at the limit, the silence point or the hold point, so the checks at
            // the loop's top fire at exactly those byte counts.
            int64_t end = std::min(sent + chunk, limit);
            if (plan.silentAfter >= 0)
                end = std::min(end, plan.silentAfter);
            if (plan.gate && !held)
                end = std::min(end, plan.holdAfter);
            const size_t n = static_cast<size_t>(end - sent);
            // Bytes of this chunk still inside the range. With length 1000, sent 960 and end 1024,
            // 40 are read and 24 are filler.
            const int64_t own = std::clamp<int64_t>(plan.length - sent, 0, end - sent);
            if (own > 0)
                resource->read(plan.offset + sent, buffer.data(), static_cast<size_t>(own));
            std::fill(buffer.begin() + own, buffer.begin() + static_cast<int64_t>(n), kFillerByte);
            if (end == total && plan.visit)
                plan.visit->Leave();  // before the client can have the last byte
            if (!sink.write(buffer.data(), n))
                return false;
            sent = end;
        }
        // Only a dropAfter below the total leaves the loop short.
        if (sent < total)
            return false;  // dropped: the connection closes mid-body
        sink.done();
        return true;
    });
}

// A range asked for under If-Range is served only while the validator named there is still
// the resource's; otherwise the whole (changed) body goes out.
bool IfRangeHolds(const httplib::Request& request, const Resource& resource) {
    // Without the header the range holds. Otherwise it must match the non-empty ETag or
    // Last-Modified exactly.
    if (!request.has_header("If-Range"))
        return true;
    const std::string named = request.get_header_value("If-Range");
    return (!resource.etag.empty() && named == resource.etag) ||
           (!resource.lastModified.empty() && named == resource.lastModified);
}

bool ColdRange(const httplib::Request& request, const Fault& fault) {
    if (fault.coldBlockBytes <= 0 || fault.coldEvery <= 0 || fault.coldDelayMs <= 0 ||
        request.ranges.size() != 1 || request.ranges.front().first < 0)
        return false;
    // With 1 MiB blocks and coldEvery 4, single ranges starting in blocks 3, 7, 11 and so on are
    // delayed.
    const int64_t block = request.ranges.front().first / fault.coldBlockBytes;
    return block % fault.coldEvery == fault.coldEvery - 1;
}

}  // namespace

void Answer(const httplib::Request& request, httplib::Response& response,
            std::shared_ptr<const Resource> resource, const ActiveFault& active, Stopper& stopper,
            int64_t throttleBytesPerSecond) {
    const Fault& fault = active.fault;
    std::shared_ptr<void> seat;
    bool overLimit = false;
    // Every request under a concurrency limit counts itself. With maxConcurrent 2, a third
    // overlapping request sees 3, is over the limit and gives its place back at once.
    if (fault.maxConcurrent > 0 && active.concurrent) {
        const int seated = active.concurrent->fetch_add(1) + 1;
        seat = Seat(active.concurrent);
        overLimit = seated > fault.maxConcurrent;
        if (overLimit) {
            seat.reset();
        }
    }
    if (fault.queueLimit > 0 && active.queue) {
        seat = AnswerQueue::Enter(active.queue, fault.queueLimit, stopper);
        if (!seat) {
            response.status = 503;
            return;
        }
    }
    // A provider that fails at once sends the head, then closes before the 16 promised bytes.
    if (overLimit && fault.overLimitStatus == 0) {
        // A head, then the connection closes before any body byte.
        response.status = 200;
        response.set_header("Connection", "close");
        response.set_header("Content-Length", "16");
        response.set_content_provider("application/octet-stream",
                                      [](size_t, httplib::DataSink&) { return false; });
        return;
    }
    // A hang holds the request until the site stops, then answers 503.
    if (active.failing && fault.hang) {
        stopper.WaitForStop();
        response.status = 503;
        return;
    }
    if (ColdRange(request, fault) && !stopper.SleepFor(fault.coldDelayMs)) {
        response.status = 503;
        return;
    }
    if (active.failing && fault.delayMs > 0 && !stopper.SleepFor(fault.delayMs)) {
        response.status = 503;
        return;
    }
    // Added before the status is chosen, so cookies and extra headers also go out on redirects and
    // error pages.
    for (const std::string& cookie : fault.setCookies)
        response.headers.emplace("Set-Cookie", cookie);
    for (const auto& [name, value] : fault.headers)
        response.headers.emplace(name, value);

    int status = 200;
    // Precedence is redirect, over limit, failing status, then missing resource. Each swaps in a
    // small HTML page, and ranges are never applied to it.
    if (!fault.redirectTo.empty()) {
        status = 302;
        response.set_header("Location", fault.redirectTo);
        resource = TextResource(StatusPage(status), "text/html; charset=utf-8");
    } else if (overLimit) {
        status = fault.overLimitStatus;
        resource = TextResource(StatusPage(status), "text/html; charset=utf-8");
    } else if (active.failing && fault.status != 0) {
        status = fault.status;
        resource = TextResource(StatusPage(status), "text/html; charset=utf-8");
    } else if (!resource) {
        status = 404;
        resource = TextResource(StatusPage(status), "text/html; charset=utf-8");
    }

    int64_t offset = 0;
    int64_t length = resource->size;
    if (status == 200) {
        // A server that never serves ranges does not claim to.
        if (!(fault.ignoreRange && fault.dropTimes < 0))
            response.set_header("Accept-Ranges", "bytes");
        if (!resource->etag.empty())
            response.set_header("ETag", resource->etag);
        if (!resource->lastModified.empty())
            response.set_header("Last-Modified", resource->lastModified);
        std::optional<ByteRange> range = AskedRange(request, resource->size);
        // With ignoreRangeEvery 3, requests 3, 6 and 9 get the whole body. With ignoreRangeAfter
        // 5, the 6th request onward do.
        const bool ignored =
            (active.failing && fault.ignoreRange) ||
            (fault.ignoreRangeEvery > 0 && active.requestNumber % fault.ignoreRangeEvery == 0) ||
            (fault.ignoreRangeAfter >= 0 && active.requestNumber > fault.ignoreRangeAfter) ||
            (!fault.ignoreIfRange && !IfRangeHolds(request, *resource));
        if (range && !ignored) {
            // Unsatisfiable ranges and ranges starting at or past refuseRangesFrom get 416 with
            // the full size.
            if (range->length < 0 ||
                (fault.refuseRangesFrom >= 0 && range->first >= fault.refuseRangesFrom)) {
                response.status = 416;
                response.set_header("Content-Range", "bytes */" + std::to_string(resource->size));
                response.set_header("Content-Length", "0");
                return;
            }
            status = 206;
            offset = range->first;
            length = range->length;
            // The claimed start moves to 0, or to 1 for a range from 0, while the length stays, so
            // the header names the wrong bytes.
            int64_t shown = offset;
            if ((active.failing && fault.wrongContentRange) ||
                (fault.wrongLaterRanges && offset > 0))
                shown = offset > 0 ? 0 : 1;
            response.set_header("Content-Range", "bytes " + std::to_string(shown) + "-" +
                                                     std::to_string(shown + length - 1) + "/" +
                                                     std::to_string(resource->size));
        }
    }
    BodyPlan plan;
    plan.offset = offset;
    plan.length = length;
    // A range was asked for but the whole body goes out, so the plan counts it as a whole-body
    // reader.
    if (status == 200 && AskedRange(request, resource->size))
        plan.wholeBodies = fault.wholeBodies;
    plan.seat = std::move(seat);
    plan.visit = active.visit;
    if (active.failing) {
        // Extra filler is added only to a 206.
        plan.extra = status == 206 ? std::max<int64_t>(fault.extraBodyBytes, 0) : 0;
        plan.dropAfter = fault.dropAfterBytes;
        plan.silentAfter = fault.silentAfterBytes;
        plan.announceLength = !fault.unannouncedLength;
        if (fault.gate && fault.holdAfterBytes >= 0) {
            plan.gate = fault.gate;
            plan.holdAfter = fault.holdAfterBytes;
        }
    }
    // A tail is a 206 ending at the last byte and not starting at 0. exchange lets only the path's
    // first such answer go silent.
    const bool tail = status == 206 && offset > 0 && offset + length == resource->size;
    if (tail && fault.tailSilentAfterBytes >= 0 && active.tailSilenced &&
        !active.tailSilenced->exchange(true)) {
        plan.silentAfter = fault.tailSilentAfterBytes;
    }
    plan.bytesPerSecond =
        fault.throttleBytesPerSecond > 0 ? fault.throttleBytesPerSecond : throttleBytesPerSecond;
    response.status = status;
    // HEAD gets only headers, with the length the body would have, filler included.
    if (request.method == "HEAD") {
        response.set_header("Content-Type", resource->contentType);
        if (plan.announceLength)
            response.set_header("Content-Length", std::to_string(length + plan.extra));
        return;
    }
    SetBody(response, resource, plan, stopper);
}

}  // namespace djfetch::demo
