#pragma once
// One HTTP request for a byte range of the job's file over a libcurl easy handle, driven by the
// job's multi handle. Body bytes go from libcurl's buffer to the file with positioned writes of
// at least 64 KiB (small pieces are gathered first); nothing outside the range is written.

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "engine/connection_budget.h"
#include "engine/connection_rules.h"
#include "engine/connection_settings.h"
#include "engine/content_range.h"
#include "engine/curl_handles.h"
#include "engine/job_status.h"
#include "engine/output_file.h"
#include "engine/segment_plan.h"

namespace djfetch {

// A range end for a file whose size is not known yet.
inline constexpr int64_t kOpenEnd = std::numeric_limits<int64_t>::max();

// The head of the final answer (after redirects), for the job to judge.
struct ResponseHead {
    long status = 0;
    bool hasContentRange = false;
    std::optional<ContentRange> contentRange;  // nullopt when absent or malformed
    int64_t contentLength = -1;                // -1 when not announced
    std::string etag;                          // empty when not sent
    std::string lastModified;                  // empty when not sent
    bool acceptRanges = false;                 // Accept-Ranges names bytes
    std::string contentEncoding;               // lower case; empty when not sent
};

// What the job makes of a head. On kAccept the connection writes body byte 0 at `bodyOffset`
// (bytes before its own next byte are skipped) and expects the body to end at `bodyEnd`. A
// blameless retry is no failure of the range: it goes back at once, without back-off.
struct HeadVerdict {
    enum class Kind { kAccept, kRetry, kFail };
    Kind kind = Kind::kFail;
    JobError error = JobError::kNone;
    int64_t bodyOffset = 0;
    int64_t bodyEnd = kOpenEnd;
    bool blameless = false;
    bool later = false;  // a blameless retry after the retry delay rather than at once
};

class RangeConnection {
public:
    using Clock = std::chrono::steady_clock;
    using HeadJudge = std::function<HeadVerdict(RangeConnection&, const ResponseHead&)>;
    // Asked when the connection reaches its end while its answer goes on: the range it writes
    // next, from its own end on or from further on (the bytes between are skipped: another
    // connection has them); an empty one when it stops there.
    using EndReached = std::function<ByteRange(RangeConnection&)>;

    enum class Outcome { kDone, kRetry, kFail };
    struct Result {
        Outcome outcome = Outcome::kDone;
        JobError error = JobError::kNone;
        bool blameless = false;  // a retry that is no failure of the range
        bool later = false;      // ... that waits the retry delay
    };

    // Asks for [range.begin, range.end); an open end asks for everything from range.begin on,
    // under If-Range when the settings name a validator. `failures` counts the earlier failed
    // attempts at this range. Body bytes kept for the range are counted in `arrivedBytes` as
    // they arrive and in `receivedBytes` once written. Valid() is false when libcurl could not
    // make a handle.
    RangeConnection(const ConnectionSettings& settings, ByteRange range, int failures,
                    OutputFile& file, std::atomic<int64_t>& receivedBytes, int64_t& arrivedBytes,
                    HeadJudge judge, EndReached endReached);
    ~RangeConnection();
    RangeConnection(const RangeConnection&) = delete;
    RangeConnection& operator=(const RangeConnection&) = delete;

    CURL* Easy() const { return easy_.get(); }
    bool Valid() const { return easy_ != nullptr; }

    int64_t Begin() const { return begin_; }  // where this attempt started
    int64_t Next() const { return next_; }    // next byte to receive
    int64_t End() const { return end_; }
    int64_t RequestedEnd() const { return requestedEnd_; }  // the end the request asked for
    int Failures() const { return failures_; }

    // Counts this connection against its host until the connection is gone.
    void Hold(ConnectionBudget::Ticket ticket) { ticket_.emplace(std::move(ticket)); }

    // The job accepted its answer: the host counts it among those it serves.
    void MarkServed(Clock::time_point now) {
        if (ticket_) {
            ticket_->Served(now);
        }
    }

    // When this attempt's request went out (or was about to: connecting counts).
    Clock::time_point Started() const { return started_; }

    // Some byte of an answer (a header line or body) arrived.
    bool HeardBack() const { return anyByte_; }

    // Makes the coming close of this attempt's connection a reset: a server that still holds
    // it in its listen queue then finds it gone instead of reading its request and serving it.
    void ResetOnClose();

    // How long nothing arrived: since the last byte, or since the request.
    Clock::duration SilentFor(Clock::time_point now) const { return now - lastByte_; }

    // After Finish: the server turned the attempt away before any body byte (connection
    // refused or reset, 429, 503), the way a server at its connection limit does.
    bool Refused() const { return refused_; }

    // After Finish: a success head came and then the connection ended before any body byte (a
    // head the job accepted or had not judged yet).
    bool EmptyAnswer() const { return emptyAnswer_; }

    // After Finish: the attempt never reached the server (name not resolved, connection
    // refused); an answer of any kind, even an error status, counts as reaching it.
    bool Unreachable() const { return unreachable_; }

    // After Finish: the attempt reached nobody for want of a network (network_watch.h);
    // `nameResolvedBefore` says whether the host's name resolved earlier in the job, and
    // `lastHeard` when any host of the engine last delivered a byte.
    bool NetworkAway(bool nameResolvedBefore, Clock::time_point lastHeard) const;

    // Gives up connecting after `limit`, however long the settings allow.
    void LimitConnectTime(std::chrono::milliseconds limit);

    // The process did not run for `gap` (stopped, or the machine asleep): the time-outs count
    // from where they stood when it stopped.
    void Rebase(Clock::duration gap);

    // One past the last byte on disk from this attempt (gathered bytes not counted).
    int64_t Written() const { return flushed_; }

    // After Finish: the status with which the proxy refused the tunnel; 0 when it did not.
    long ProxyStatus() const { return proxyStatus_; }

    // The server answered this attempt: a status line or body bytes arrived.
    bool Answered() const { return status_ != 0 || next_ > begin_; }

    // The job accepted this attempt's answer: the server is serving it.
    bool Served() const { return headJudged_ && verdict_.kind == HeadVerdict::Kind::kAccept; }

    // From the request to the first byte of its answer; zero before one arrived.
    Clock::duration AnswerTime() const {
        return anyByte_ ? answeredAt_ - started_ : Clock::duration{};
    }

    // The accepted answer is the whole body, read from byte 0 up to a range further on.
    bool ReadsFromStart() const { return verdict_.bodyOffset == 0 && begin_ > 0; }

    // One past the last byte the accepted answer carries.
    int64_t BodyEnd() const { return verdict_.bodyEnd; }

    // The other one of a hedged pair (the silent connection and the one asking for its rest
    // again), until the race is decided; nullptr otherwise. `Hedge` is the one asking again.
    RangeConnection* Rival() const { return rival_; }
    bool Hedge() const { return hedge_; }
    void SetRival(RangeConnection* rival, bool hedge) {
        rival_ = rival;
        hedge_ = hedge;
    }

    // The job needs nothing more from this attempt: it writes no further byte, and the job
    // closes it without blame.
    void Abandon() {
        end_ = next_;
        abandoned_ = true;
    }
    bool Abandoned() const { return abandoned_; }

    // A request asked for later was answered while this one waits (connection_rules.h).
    void MarkOvertaken() { overtaken_ = true; }

    // What the connection rules look at.
    ConnectionFacts Facts() const;

    // The job moved the end down (another connection took the rest) or, for the first answer,
    // set it once the size was known. Bytes from the new end on are not written.
    void SetEnd(int64_t end) { end_ = end; }

    // Writes gathered bytes older than `age` so progress shows on slow connections.
    Result FlushIfOlder(Clock::time_point now, Clock::duration age);

    // Silent for longer than its limits allow: nothing since the request, or since the last byte.
    bool Stalled(Clock::time_point now) const;

    // Called once libcurl reports the transfer done with `code`: writes what is gathered and
    // says whether the range is finished, should be retried from Next(), or fails the job.
    Result Finish(CURLcode code);

private:
    static size_t OnHeaderLine(char* data, size_t size, size_t count, void* self);
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    static int OnSocket(void* self, curl_socket_t socket, curlsocktype purpose);
    static curl_socket_t OnOpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address);
    Clock::time_point Now() const;
    size_t TakeBody(const char* data, size_t size);
    std::optional<ByteRange> GoOn(size_t size);
    Result Conclude(CURLcode code);
    JobError ErrorOf(CURLcode code) const;
    bool JudgeHead();
    bool Store(const char* data, size_t size);
    bool Flush();

    const ConnectionSettings& settings_;
    OutputFile& file_;
    std::atomic<int64_t>& receivedBytes_;
    int64_t& arrivedBytes_;
    HeadJudge judge_;
    EndReached endReached_;
    CurlEasy easy_;
    CurlSlist headers_;
    std::string rangeText_;

    int64_t begin_;
    int64_t next_;
    int64_t end_;
    int64_t requestedEnd_;
    int failures_;

    // Answer state.
    bool contentRangeSeen_ = false;
    std::string contentRange_;
    std::string etag_;
    std::string lastModified_;
    bool acceptRanges_ = false;
    std::string contentEncoding_;
    bool headJudged_ = false;
    HeadVerdict verdict_;
    int64_t bodyPosition_ = 0;       // file offset of the next body byte from libcurl
    std::optional<Result> stopped_;  // why a callback stopped the transfer

    // Gathered bytes: file offsets [flushed_, next_).
    std::unique_ptr<char[]> block_;
    size_t blockUsed_ = 0;
    int64_t flushed_;
    Clock::time_point blockSince_;

    Clock::time_point started_;
    Clock::time_point lastByte_;
    Clock::time_point answeredAt_;
    bool anyByte_ = false;
    bool newConnection_ = false;
    bool tlsReported_ = false;  // the seam heard whether its TLS connection resumed
    bool abandoned_ = false;
    bool overtaken_ = false;
    bool hedge_ = false;
    RangeConnection* rival_ = nullptr;
    long status_ = 0;
    long proxyStatus_ = 0;
    CURLcode code_ = CURLE_OK;  // what libcurl reported at the end
    int osError_ = 0;           // the connect's errno, from libcurl or from the socket seam
    bool connected_ = false;    // a TCP connection was made (or an open one reused)
    bool successHead_ = false;  // the latest status line said 2xx
    bool refused_ = false;
    bool unreachable_ = false;
    bool emptyAnswer_ = false;
    curl_socket_t socket_ = CURL_SOCKET_BAD;  // the latest socket libcurl opened for it
    std::optional<ConnectionBudget::Ticket> ticket_;
};

}  // namespace djfetch
