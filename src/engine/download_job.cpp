#include "engine/download_job.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace djfetch {
namespace {

// Back-off after an attempt without progress: retryDelay doubled per failure, at most 8 times.
constexpr int kMaxBackoffSteps = 3;
// Attempts on a server never reached before the job gives up: with the default back-off the
// fourth one ends about 7 s after the first.
constexpr int kUnreachableAttempts = 4;
// A job fails once no byte arrived for this many stall time-outs (a minute by default).
constexpr int kIdleLimitStalls = 3;
constexpr auto kHousekeepingEvery = std::chrono::milliseconds(20);
constexpr auto kSpeedSampleEvery = std::chrono::milliseconds(100);
constexpr auto kFlushAge = std::chrono::milliseconds(250);
// A connection counts as receiving while its last body byte is younger than this.
constexpr auto kReceivingWindow = std::chrono::seconds(2);
// A server may count a request whose last byte we have for a moment longer.
constexpr auto kJustEnded = std::chrono::milliseconds(200);
// Clean transfer after which one more connection is tried, up to the count asked for.
constexpr auto kProbeEvery = std::chrono::seconds(3);
// At the end of a job, a connection silent this long has its rest asked for again.
constexpr auto kHedgeAfter = std::chrono::seconds(2);
// How often the part file is checked for still having a name.
constexpr auto kNameCheckEvery = std::chrono::seconds(1);
// A range that found the host's connection budget spent waits this long.
constexpr auto kBudgetWait = std::chrono::milliseconds(100);
constexpr int kMaxPollMs = 100;
constexpr size_t kMinWriteBlock = 128 << 10;
// libcurl buffers of all connections together stay below this.
constexpr long kReceiveBufferBudget = 16L << 20;
constexpr long kMinReceiveBuffer = 64L << 10;

bool RetryableStatus(long status) {
    return status == 408 || status == 429 || status == 500 || status == 502 || status == 503 ||
           status == 504;
}

std::chrono::milliseconds Milliseconds(int32_t value) {
    return std::chrono::milliseconds(std::max<int32_t>(value, 1));
}

ConnectionSettings SettingsFrom(const DownloadParams& params) {
    ConnectionSettings settings;
    settings.url = TextFromBytes(params.sourceUrl);
    settings.referer = TextFromBytes(params.referer);
    settings.cookies = TextFromBytes(params.cookies);
    settings.userAgent = TextFromBytes(params.userAgent);
    settings.connectTimeoutMs = std::max<int32_t>(params.connectTimeoutMs, 1);
    settings.requestTimeout = Milliseconds(params.requestTimeoutMs);
    settings.stallTimeout = Milliseconds(params.stallTimeoutMs);
    const int connections = ClampConnectionCount(params.threadCount);
    const long asked = static_cast<long>(std::max<int32_t>(params.receiveBufferKib, 16)) * 1024;
    const long share = std::max(kMinReceiveBuffer, kReceiveBufferBudget / connections);
    settings.receiveBufferBytes =
        std::min<long>({asked, share, static_cast<long>(CURL_MAX_READ_SIZE)});
    settings.writeBlockBytes =
        std::max(kMinWriteBlock, static_cast<size_t>(std::max<int32_t>(params.blockSize, 0)));
    return settings;
}

}  // namespace

DownloadJob::DownloadJob(const DownloadParams& params, SaveTarget target, JobProgress& progress,
                         ConnectionBudget& budget)
    : settings_(SettingsFrom(params)),
      target_(std::move(target)),
      progress_(progress),
      budget_(budget),
      host_(HostKeyOf(settings_.url)),
      threadCount_(params.threadCount),
      minSegment_(std::max<int32_t>(params.minSegmentBytes, 1)),
      retryDelay_(Milliseconds(params.retryDelayMs)),
      idleLimit_(kIdleLimitStalls * std::max(settings_.stallTimeout, settings_.requestTimeout)),
      multi_(curl_multi_init()),
      plan_(minSegment_) {
    if (multi_) {
        curl_multi_setopt(multi_.get(), CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_NOTHING));
    }
}

DownloadJob::~DownloadJob() {
    RemoveAllConnections();
}

JobError DownloadJob::Open() {
    // A part file left by an earlier run of the program is stale: this job starts afresh.
    std::error_code ignored;
    std::filesystem::remove(target_.partFile, ignored);
    return file_.Create(target_.partFile, -1);
}

void DownloadJob::Cancel() {
    cancelled_.store(true);
    if (multi_) {
        curl_multi_wakeup(multi_.get());
    }
}

void DownloadJob::Run() {
    const auto start = Clock::now();
    lastSample_ = start;
    lastNameCheck_ = start;
    lastProgress_ = start;
    limitChanged_ = start;
    speedMeter_.Sample(start, 0);
    StartConnection({0, kOpenEnd}, 0);
    auto lastHousekeeping = start;
    while (!ended_) {
        if (cancelled_.load()) {
            Fail(JobError::kCancelled);
            break;
        }
        int running = 0;
        if (curl_multi_perform(multi_.get(), &running) != CURLM_OK) {
            Fail(JobError::kTransferError);
            break;
        }
        auto now = Clock::now();
        ReadFinishedTransfers(now);
        if (!ended_ && now - lastHousekeeping >= kHousekeepingEvery) {
            lastHousekeeping = now;
            Housekeeping(now);
        }
        if (ended_) {
            break;
        }
        FillFreeSlots(now);
        if (ended_) {
            break;
        }
        if (connections_.empty() && plan_.Empty()) {
            Complete();
            break;
        }
        curl_multi_poll(multi_.get(), nullptr, 0, PollTimeoutMs(now), nullptr);
    }
    RemoveAllConnections();
}

int DownloadJob::PollTimeoutMs(Clock::time_point now) const {
    int timeout = kMaxPollMs;
    // Waiting ranges matter only with a slot free for them: at the connection limit they wait
    // for a connection to end, which wakes the poll anyway (waking at once would spin).
    const bool slotFree = static_cast<int>(connections_.size()) < connectionLimit_;
    if (auto ready = plan_.NextReadyTime(); ready && slotFree) {
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*ready - now).count();
        timeout = static_cast<int>(std::clamp<int64_t>(wait, 0, timeout));
    }
    return timeout;
}

bool DownloadJob::StartConnection(ByteRange range, int failures) {
    // A job without a connection always gets one, so no job starves beside others.
    auto ticket = budget_.Take(host_, connections_.empty());
    if (!ticket) {
        return false;
    }
    auto connection = std::make_unique<RangeConnection>(
        settings_, range, failures, file_, progress_.receivedBytes,
        [this](RangeConnection& c, const ResponseHead& head) { return Judge(c, head); });
    connection->Hold(std::move(*ticket));
    if (!connection->Valid() ||
        curl_multi_add_handle(multi_.get(), connection->Easy()) != CURLM_OK) {
        Fail(JobError::kTransferError);
        return true;
    }
    connections_.push_back(std::move(connection));
    return true;
}

HeadVerdict DownloadJob::AcceptFirstAnswer(RangeConnection& connection, Mode mode, int64_t total,
                                           int64_t bodyOffset, int64_t bodyEnd) {
    // Known size: the part file stands at its full length from now on.
    JobError error = file_.Reserve(total);
    if (error != JobError::kNone) {
        return {HeadVerdict::Kind::kFail, error};
    }
    mode_ = mode;
    total_ = total;
    progress_.totalBytes.store(total);
    if (mode == Mode::kRanged) {
        maxConnections_ = ConnectionCountFor(total, threadCount_, minSegment_);
        connectionLimit_ = maxConnections_;
        std::vector<ByteRange> ranges = SplitEvenly(total, connectionLimit_);
        connection.SetEnd(ranges.front().end);
        const auto now = Clock::now();
        for (size_t i = 1; i < ranges.size(); ++i) {
            plan_.Add(ranges[i], 0, now);
        }
    } else {
        connectionLimit_ = 1;
        connection.SetEnd(total >= 0 ? total : kOpenEnd);
    }
    return {HeadVerdict::Kind::kAccept, JobError::kNone, bodyOffset, bodyEnd};
}

HeadVerdict DownloadJob::Judge(RangeConnection& connection, const ResponseHead& head) {
    const HeadVerdict retry{HeadVerdict::Kind::kRetry, JobError::kBadResponse};
    const long status = head.status;
    if (status == 416 && mode_ == Mode::kProbing && head.contentRange &&
        head.contentRange->first < 0 && head.contentRange->total == 0) {
        return AcceptFirstAnswer(connection, Mode::kSingle, 0, 0, 0);  // an empty file
    }
    if (status >= 400) {
        progress_.httpStatus.store(static_cast<int32_t>(std::min<long>(status, 999)));
        return {RetryableStatus(status) ? HeadVerdict::Kind::kRetry : HeadVerdict::Kind::kFail,
                JobError::kHttpStatus};
    }
    if (status == 206) {
        if (!head.contentRange || head.contentRange->first < 0 || head.contentRange->total < 0) {
            return retry;
        }
        const ContentRange& range = *head.contentRange;
        const int64_t expectedLast =
            connection.RequestedEnd() != kOpenEnd ? connection.RequestedEnd() - 1 : range.total - 1;
        if (range.first != connection.Begin() || range.last != expectedLast ||
            (head.contentLength >= 0 && head.contentLength != range.last - range.first + 1)) {
            return retry;
        }
        if (mode_ == Mode::kProbing) {
            return AcceptFirstAnswer(connection, Mode::kRanged, range.total, range.first,
                                     range.last + 1);
        }
        if (total_ >= 0 && range.total != total_) {
            // The resource changed under us: its parts no longer fit together.
            return {HeadVerdict::Kind::kFail, JobError::kBadResponse};
        }
        return {HeadVerdict::Kind::kAccept, JobError::kNone, range.first, range.last + 1};
    }
    if (status == 200) {
        const int64_t length = head.contentLength;
        if (mode_ == Mode::kProbing) {
            return AcceptFirstAnswer(connection, Mode::kSingle, length, 0,
                                     length >= 0 ? length : kOpenEnd);
        }
        // The whole body again: only where one connection writes from byte 0 may it be used
        // (skipping what is on disk); elsewhere it would land at the wrong offset.
        if (total_ >= 0 && length >= 0 && length != total_) {
            return {HeadVerdict::Kind::kFail, JobError::kBadResponse};
        }
        if (mode_ == Mode::kRanged || (total_ >= 0 && length != total_)) {
            return retry;
        }
        return {HeadVerdict::Kind::kAccept, JobError::kNone, 0, length >= 0 ? length : kOpenEnd};
    }
    return {HeadVerdict::Kind::kFail, JobError::kBadResponse};
}

void DownloadJob::ReadFinishedTransfers(Clock::time_point now) {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        RangeConnection* connection = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &connection);
        const CURLcode code = message->data.result;
        if (connection) {
            Retire(*connection, code, now);
        }
        if (ended_) {
            return;
        }
    }
}

void DownloadJob::Retire(RangeConnection& connection, CURLcode code, Clock::time_point now) {
    const RangeConnection::Result result = connection.Finish(code);
    const ByteRange rest{connection.Next(), connection.End()};
    const bool progressed = connection.Next() > connection.Begin();
    const bool refused = connection.Refused();
    const bool unreachable = connection.Unreachable();
    const bool answered = connection.Answered();
    const int failures = connection.Failures();

    curl_multi_remove_handle(multi_.get(), connection.Easy());
    auto it = std::find_if(connections_.begin(), connections_.end(),
                           [&](const auto& owned) { return owned.get() == &connection; });
    connections_.erase(it);  // `connection` is gone from here on

    switch (result.outcome) {
        case RangeConnection::Outcome::kDone:
            lastDone_ = now;
            if (mode_ == Mode::kSingle && total_ < 0) {
                total_ = rest.begin;  // a body of unknown length ended cleanly
            }
            return;
        case RangeConnection::Outcome::kFail:
            Fail(result.error);
            return;
        case RangeConnection::Outcome::kRetry:
            break;
    }
    // A server that was never reached at all is most likely down or mistyped: the user hears
    // so after a few attempts instead of after the job-wide limit. Once it answered, a
    // refused connection is a busy or restarting server and the job-wide limit applies.
    serverReached_ = serverReached_ || answered;
    unreachableInARow_ = unreachable ? unreachableInARow_ + 1 : 0;
    if (!serverReached_ && unreachableInARow_ >= kUnreachableAttempts) {
        Fail(JobError::kConnectFailed);
        return;
    }
    if (rest.Size() > 0) {
        PutBack(rest, failures, progressed, refused, now);
    }
}

void DownloadJob::PutBack(ByteRange rest, int failures, bool progressed, bool refused,
                          Clock::time_point now) {
    if (progressed) {
        // The attempt wrote new bytes: the server works, the range goes on at once.
        plan_.Add(rest, 0, now);
        return;
    }
    int receiving = static_cast<int>(std::count_if(
        connections_.begin(), connections_.end(),
        [&](const auto& connection) { return connection->Receiving(now, kReceivingWindow); }));
    if (receiving > 0 && now - lastDone_ < kJustEnded) {
        ++receiving;  // the range that just ended may still hold its place on the server
    }
    if (refused && receiving > 0) {
        // Turned away while others receive: the server's connection limit, not a failure. The
        // count receiving is the best guess at that limit, whichever way it moves it.
        connectionLimit_ = std::min(receiving, maxConnections_);
        limitChanged_ = now;
        plan_.Add(rest, failures, now);
        return;
    }
    const int steps = std::min(failures, kMaxBackoffSteps);
    plan_.Add(rest, failures + 1, now + retryDelay_ * (1 << steps));
}

void DownloadJob::Housekeeping(Clock::time_point now) {
    // Retire the stalled ones; their ranges go on from the last byte written.
    for (size_t i = 0; i < connections_.size() && !ended_;) {
        RangeConnection& connection = *connections_[i];
        if (connection.Stalled(now)) {
            Retire(connection, CURLE_OPERATION_TIMEDOUT, now);
            continue;
        }
        const RangeConnection::Result flushed = connection.FlushIfOlder(now, kFlushAge);
        if (flushed.outcome == RangeConnection::Outcome::kFail) {
            Fail(flushed.error);
            return;
        }
        ++i;
    }
    if (!ended_) {
        HedgeSilentTail(now);
    }
    if (!ended_) {
        WatchProgress(now);
    }
}

void DownloadJob::WatchProgress(Clock::time_point now) {
    const int64_t received = progress_.receivedBytes.load();
    if (received != lastReceived_) {
        lastReceived_ = received;
        lastProgress_ = now;
    } else if (now - lastProgress_ > idleLimit_) {
        Fail(JobError::kRetriesSpent);
        return;
    }
    if (now - lastNameCheck_ >= kNameCheckEvery) {
        lastNameCheck_ = now;
        if (!file_.StillNamed()) {
            Fail(JobError::kFileError);  // deleted under us: nothing we write would stay
            return;
        }
    }
    if (mode_ == Mode::kRanged && connectionLimit_ < maxConnections_ &&
        now - limitChanged_ >= kProbeEvery) {
        // A while without being turned away: see whether the server allows one more.
        ++connectionLimit_;
        limitChanged_ = now;
    }
    if (now - lastSample_ >= kSpeedSampleEvery) {
        lastSample_ = now;
        progress_.speed.store(speedMeter_.Sample(now, received));
    }
}

void DownloadJob::HedgeSilentTail(Clock::time_point now) {
    // Only at the end, when a free connection has nothing else to do.
    if (mode_ != Mode::kRanged || !plan_.Empty() ||
        static_cast<int>(connections_.size()) >= connectionLimit_) {
        return;
    }
    for (const auto& connection : connections_) {
        if (connection->SilentFor(now) >= kHedgeAfter && connection->End() > connection->Next()) {
            // Closed rather than raced: on a server that limits connections a second request
            // would be turned away while the silent one holds its place. Its rest goes back to
            // the plan, where the free connection takes it at once.
            Retire(*connection, CURLE_OPERATION_TIMEDOUT, now);
            return;
        }
    }
}

void DownloadJob::FillFreeSlots(Clock::time_point now) {
    while (!ended_ && static_cast<int>(connections_.size()) < connectionLimit_) {
        if (auto pending = plan_.TakeReady(now)) {
            if (!StartConnection(pending->range, pending->failures)) {
                plan_.Add(pending->range, pending->failures, now + kBudgetWait);
                return;
            }
            continue;
        }
        // Waiting ranges get the free connections once their back-off is over.
        if (!plan_.Empty() || mode_ != Mode::kRanged || !StealFor(now)) {
            return;
        }
    }
}

bool DownloadJob::StealFor(Clock::time_point) {
    RangeConnection* largest = nullptr;
    for (const auto& connection : connections_) {
        if (!largest || connection->End() - connection->Next() > largest->End() - largest->Next()) {
            largest = connection.get();
        }
    }
    if (!largest) {
        return false;
    }
    auto point = plan_.StealPoint(largest->Next(), largest->End());
    if (!point) {
        return false;
    }
    if (!StartConnection({*point, largest->End()}, 0)) {
        return false;
    }
    largest->SetEnd(*point);
    return true;
}

void DownloadJob::Complete() {
    // Every range reported done; the count of distinct bytes written must say the same.
    if (mode_ == Mode::kProbing || progress_.receivedBytes.load() != total_) {
        Fail(JobError::kBadResponse);
        return;
    }
    // The part file replaces whatever stood under the target name only now.
    JobError error = file_.Commit(target_.file);
    if (error != JobError::kNone) {
        Fail(error);
        return;
    }
    ended_ = true;
    progress_.speed.store(speedMeter_.Sample(Clock::now(), progress_.receivedBytes.load()));
    progress_.Finish(JobState::kComplete, JobError::kNone);
}

void DownloadJob::Fail(JobError error) {
    if (ended_) {
        return;
    }
    ended_ = true;
    RemoveAllConnections();
    file_.Discard();
    progress_.Finish(JobState::kFailed, error);
}

void DownloadJob::RemoveAllConnections() {
    for (const auto& connection : connections_) {
        curl_multi_remove_handle(multi_.get(), connection->Easy());
    }
    connections_.clear();
}

}  // namespace djfetch
