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
// A server may count a request whose last byte we have for a moment longer.
constexpr auto kJustEnded = std::chrono::milliseconds(200);
// At the end of a job, a connection silent this long has its rest asked for again.
constexpr auto kHedgeAfter = std::chrono::seconds(2);
// How often the part file is checked for still having a name.
constexpr auto kNameCheckEvery = std::chrono::seconds(1);
// A connection without any answer while a sibling is served waits in the server's queue, once
// it has waited this long and several times what the first answer took: a server that queues
// connections beyond its limit instead of refusing them. Its range goes back whole.
constexpr auto kUnansweredAfter = std::chrono::milliseconds(1500);
constexpr int kUnansweredFirstAnswers = 4;
// A served connection that brought a byte this recently is being served.
constexpr auto kReceivingWithin = std::chrono::seconds(1);
// A range that found the host's connection budget spent waits this long.
constexpr auto kBudgetWait = std::chrono::milliseconds(100);
// The file changed on the server this many times: the job starts over once, then fails.
constexpr int kMaxStartOvers = 1;
constexpr int kMaxPollMs = 100;
constexpr size_t kMinWriteBlock = 128 << 10;
// libcurl buffers of all connections together stay below this.
constexpr long kReceiveBufferBudget = 16L << 20;
constexpr long kMinReceiveBuffer = 64L << 10;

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
        if (changed_ && !ended_) {
            if (startedOver_ >= kMaxStartOvers) {
                Fail(JobError::kSourceChanged);
            } else {
                StartOver(now);
            }
        }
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
    // for a connection to end or answer, which wakes the poll anyway (waking at once would
    // spin).
    if (auto ready = plan_.NextReadyTime();
        ready && limit_.MayOpen(static_cast<int>(connections_.size()),
                                std::max({*ready, limit_.PausedUntil(), now}))) {
        const auto at = std::max(*ready, limit_.PausedUntil());
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(at - now).count();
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
        settings_, range, failures, file_, progress_.receivedBytes, arrivedBytes_,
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
    const bool blameless = result.blameless;
    const bool unreachable = connection.Unreachable();
    const bool answered = connection.Answered();
    const int failures = connection.Failures();

    curl_multi_remove_handle(multi_.get(), connection.Easy());
    auto it = std::find_if(connections_.begin(), connections_.end(),
                           [&](const auto& owned) { return owned.get() == &connection; });
    connections_.erase(it);  // `connection` is gone from here on

    switch (result.outcome) {
        case RangeConnection::Outcome::kDone:
            recentEnds_.push_back(now);
            if (recentEnds_.size() > static_cast<size_t>(kMaxConnections)) {
                recentEnds_.pop_front();
            }
            if (mode_ == Mode::kSingle && total_ < 0) {
                total_ = rest.begin;  // a body of unknown length ended cleanly
            }
            return;
        case RangeConnection::Outcome::kFail:
            if (result.error == JobError::kSourceChanged) {
                changed_ = true;  // the loop starts over once the other answers are read
                return;
            }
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
        if (blameless) {
            plan_.Add(rest, failures, now);
        } else {
            PutBack(rest, failures, progressed, refused, now);
        }
    }
}

void DownloadJob::PutBack(ByteRange rest, int failures, bool progressed, bool refused,
                          Clock::time_point now) {
    if (progressed) {
        // The attempt wrote new bytes: the server works, the range goes on at once.
        plan_.Add(rest, 0, now);
        return;
    }
    const int served = CountServedLately(now);
    if (refused && mode_ == Mode::kRanged && served > 0) {
        // Turned away while others are served: the server's connection limit, not a failure.
        limit_.Refused(served, now);
        plan_.Add(rest, failures, now);
        return;
    }
    const int steps = std::min(failures, kMaxBackoffSteps);
    plan_.Add(rest, failures + 1, now + retryDelay_ * (1 << steps));
}

void DownloadJob::StartOver(Clock::time_point now) {
    // Bytes of two versions must never meet in one file: all written so far is dropped, and
    // the job begins again with a first request for the new version.
    RemoveAllConnections();
    changed_ = false;
    ++startedOver_;
    if (JobError error = file_.Truncate(); error != JobError::kNone) {
        Fail(error);
        return;
    }
    plan_ = SegmentPlan(minSegment_);
    mode_ = Mode::kProbing;
    total_ = -1;
    limit_ = ConnectionLimit();
    etag_.clear();
    lastModified_.clear();
    settings_.ifRange.clear();
    wrongRanges_ = 0;
    wholeBodiesInARow_ = 0;
    progress_.totalBytes.store(-1);
    progress_.receivedBytes.store(0);
    lastReceived_ = 0;
    lastProgress_ = now;
    StartConnection({0, kOpenEnd}, 0);
}

int DownloadJob::CountServedLately(Clock::time_point now) {
    while (!recentEnds_.empty() && now - recentEnds_.front() >= kJustEnded) {
        recentEnds_.pop_front();
    }
    return CountServed() + static_cast<int>(recentEnds_.size());
}

int DownloadJob::CountServed() const {
    return static_cast<int>(std::count_if(connections_.begin(), connections_.end(),
                                          [](const auto& c) { return c->Served(); }));
}

int DownloadJob::CountWaiting() const {
    return static_cast<int>(connections_.size()) - CountServed();
}

bool DownloadJob::MayOpen() const {
    return limit_.MayOpen(static_cast<int>(connections_.size()), Clock::now());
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
        DropUnanswered(now);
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
    if (mode_ == Mode::kRanged && CountWaiting() == 0) {
        limit_.Tick(now);  // the next attempt past the limit only once the last one is answered
    }
    if (now - lastSample_ >= kSpeedSampleEvery) {
        // Bytes as they arrive, not as they reach the file: writes come in blocks, and the
        // last ones all at once at the end.
        lastSample_ = now;
        progress_.speed.store(speedMeter_.Sample(now, arrivedBytes_));
    }
}

void DownloadJob::HedgeSilentTail(Clock::time_point now) {
    // Only at the end, when a free connection has nothing else to do.
    if (mode_ != Mode::kRanged || !plan_.Empty() || !MayOpen()) {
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

void DownloadJob::DropUnanswered(Clock::time_point now) {
    if (mode_ != Mode::kRanged) {
        return;
    }
    // Only beside a connection the server is serving: a server slow to answer anyone is slow,
    // not full.
    const bool someReceiving = std::any_of(
        connections_.begin(), connections_.end(),
        [&](const auto& c) { return c->Served() && c->SilentFor(now) < kReceivingWithin; });
    if (!someReceiving) {
        return;
    }
    const auto waitedEnough =
        std::max<Clock::duration>(kUnansweredAfter, kUnansweredFirstAnswers * firstAnswerTime_);
    for (size_t i = 0; i < connections_.size();) {
        RangeConnection& connection = *connections_[i];
        if (connection.HeardBack() || now - connection.Started() < waitedEnough) {
            ++i;
            continue;
        }
        // Closed with a reset, so the server never serves it later; the range goes back to the
        // plan whole, without a failure, and the limit follows the count being served.
        const ByteRange rest{connection.Next(), connection.End()};
        const int failures = connection.Failures();
        connection.ResetOnClose();
        curl_multi_remove_handle(multi_.get(), connection.Easy());
        connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(i));
        limit_.Refused(std::max(CountServedLately(now), 1), now);
        plan_.Add(rest, failures, now);
    }
}

void DownloadJob::FillFreeSlots(Clock::time_point now) {
    while (!ended_ && MayOpen()) {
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
    // Once the server turned a connection away, only a range it is serving is split, and only
    // while no connection waits for its answer: a server that queues connections would queue
    // the new half too, and end the cut one early only to serve a queued one. Before, a slow
    // answer's range is split like any other.
    const bool limited = limit_.TurnedAwayOnce();
    if (limited && CountWaiting() > 0) {
        return false;
    }
    RangeConnection* largest = nullptr;
    for (const auto& connection : connections_) {
        if (limited && !connection->Served()) {
            continue;
        }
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
    progress_.speed.store(speedMeter_.Sample(Clock::now(), arrivedBytes_));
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
