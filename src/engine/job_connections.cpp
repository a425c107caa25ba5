// The job's connections: opening them, reading their ends, putting unfinished ranges back, and
// acting on what the connection rules (connection_rules.h) find. Closing a connection by these
// rules never counts as a failure of its range.

#include <algorithm>

#include "engine/download_job.h"

namespace djfetch {
namespace {

// Back-off after an attempt without progress: retryDelay doubled per failure, at most 8 times.
constexpr int kMaxBackoffSteps = 3;
// Attempts on a server never reached before the job gives up: with the default back-off the
// fourth one ends about 7 s after the first.
constexpr int kUnreachableAttempts = 4;
// Answers with a head and no body, with no body byte anywhere between them, that end the job.
constexpr int kEmptyAnswersFinal = 3;
// A server may count a request whose last byte we have for a moment longer.
constexpr auto kJustEnded = std::chrono::milliseconds(200);
// Writes gathered for longer than this go to the file, so progress shows on slow connections.
constexpr auto kFlushAge = std::chrono::milliseconds(250);
// A range answered whole while another connection reads the whole body asks again after this
// (or the retry delay, when shorter): no failure, so no back-off.
constexpr auto kWholeBodyWait = std::chrono::seconds(1);
// A range that found the host's connection budget spent waits this long.
constexpr auto kBudgetWait = std::chrono::milliseconds(100);
// A served range is split only when its upper half would take this many times longer than a
// typical answer: otherwise the connection has it before a new request is answered.
constexpr int kSplitAnswers = 2;
// ... and while no request waited longer than that, or than this.
constexpr auto kLongWait = std::chrono::milliseconds(100);
// While the network is away a range asks again this soon after its attempt failed, and gives
// up connecting after kAwayConnectTime: so a fresh attempt goes out at least every 2 s, and
// finds the network within that once it is back.
constexpr auto kAwayRetry = std::chrono::milliseconds(300);
constexpr auto kAwayConnectTime = std::chrono::milliseconds(1500);

}  // namespace

bool DownloadJob::StartConnection(ByteRange range, int failures) {
    // A job without a connection always gets one, so no job starves beside others.
    auto ticket = budget_.Take(host_, connections_.empty(), Clock::now());
    if (!ticket) {
        return false;
    }
    FollowHostCap();
    auto connection = std::make_unique<RangeConnection>(
        settings_, range, failures, file_, progress_.receivedBytes, arrivedBytes_,
        [this](RangeConnection& c, const ResponseHead& head) { return Judge(c, head); },
        [this](RangeConnection& c) { return CarryOn(c); });
    connection->Hold(std::move(*ticket));
    if (network_.Away()) {
        connection->LimitConnectTime(kAwayConnectTime);
    }
    if (!connection->Valid() ||
        curl_multi_add_handle(multi_.get(), connection->Easy()) != CURLM_OK) {
        plan_.Add(range, failures, Now());  // still missing, for what the job keeps
        Fail(JobError::kTransferError);
        return true;
    }
    connections_.push_back(std::move(connection));
    return true;
}

void DownloadJob::StartFirst(Clock::time_point now) {
    // Going on from a kept part, the first request asks for its first missing byte on, under
    // If-Range, so that another version comes whole and the job starts from zero.
    ByteRange first{0, kOpenEnd};
    if (resume_) {
        first.begin = resume_->missing.front().begin;
        settings_.ifRange = resume_->etag.rfind("W/", 0) != 0 && !resume_->etag.empty()
                                ? resume_->etag
                            : resume_->etag.empty() ? resume_->lastModified
                                                    : std::string();
    }
    // On a host whose connections are all taken by other jobs the first request waits its turn.
    if (!StartConnection(first, 0)) {
        plan_.Add(first, 0, now + kBudgetWait);
    }
}

void DownloadJob::ReadFinishedTransfers(Clock::time_point now) {
    int left = 0;
    while (!ended_) {
        CURLMsg* message = curl_multi_info_read(multi_.get(), &left);
        if (!message) {
            return;
        }
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        RangeConnection* connection = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &connection);
        if (connection) {
            Retire(*connection, message->data.result, now);
        }
    }
}

void DownloadJob::Remove(RangeConnection& connection) {
    // A race ends with either side: a pending second request never puts its range back (the
    // first still holds it), and a hedged connection that goes leaves its rest to the plan.
    if (RangeConnection* rival = connection.Rival()) {
        (connection.Hedge() ? connection : *rival).Abandon();
        rival->SetRival(nullptr, false);
        connection.SetRival(nullptr, false);
    }
    curl_multi_remove_handle(multi_.get(), connection.Easy());
    auto it = std::find_if(connections_.begin(), connections_.end(),
                           [&](const auto& owned) { return owned.get() == &connection; });
    connections_.erase(it);  // `connection` is gone from here on
}

void DownloadJob::Retire(RangeConnection& connection, CURLcode code, Clock::time_point now) {
    if (connection.Rival() && connection.Hedge()) {
        connection.Abandon();  // before Finish: the range stays with the hedged connection
    }
    const RangeConnection::Result result = connection.Finish(code);
    const bool progressed = connection.Next() > connection.Begin();
    const std::optional<HostRefusal> refusal =
        connection.Refused() ? std::optional(RefusalOf(connection)) : std::nullopt;
    const bool blameless = result.blameless || connection.Abandoned();
    const bool later = result.later;
    const bool unreachable = connection.Unreachable();
    const bool answered = connection.Answered();
    const bool empty = connection.EmptyAnswer();
    const int failures = connection.Failures();
    const long proxyStatus = connection.ProxyStatus();
    const bool networkAway =
        result.outcome == RangeConnection::Outcome::kRetry &&
        connection.NetworkAway(serverReached_ || answered, network_.LastHeard());
    const ByteRange rest{connection.Next(), connection.End()};
    Remove(connection);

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
            if (result.error == JobError::kProxyRefused) {
                progress_.httpStatus.store(static_cast<int32_t>(std::min(proxyStatus, 999L)));
            }
            // The range's rest is still missing: what the job keeps must say so.
            plan_.Add(rest, failures, now);
            Fail(result.error);
            return;
        case RangeConnection::Outcome::kRetry:
            break;
    }
    if (networkAway) {
        // Not the server's failure, nor the range's: it waits for the network, however long.
        network_.Lost(now);
        if (rest.Size() > 0) {
            plan_.Add(rest, failures, now + kAwayRetry);
        }
        return;
    }
    // A server that was never reached at all is most likely down or mistyped: the user hears
    // so after a few attempts instead of after the job-wide limit. Once it answered, a
    // refused connection is a busy or restarting server and the job-wide limit applies.
    serverReached_ = serverReached_ || answered;
    unreachableInARow_ = unreachable ? unreachableInARow_ + 1 : 0;
    if (!serverReached_ && unreachableInARow_ >= kUnreachableAttempts) {
        plan_.Add(rest, failures, now);
        // Through a proxy, the one never reached is the proxy.
        Fail(settings_.proxy.empty() ? JobError::kConnectFailed : JobError::kProxyUnreachable);
        return;
    }
    if (rest.Size() > 0) {
        if (blameless) {
            plan_.Add(rest, failures,
                      later ? now + std::min<Clock::duration>(retryDelay_, kWholeBodyWait) : now);
        } else {
            PutBack(rest, failures, progressed, refusal, empty, now);
        }
    }
}

void DownloadJob::PutBack(ByteRange rest, int failures, bool progressed,
                          const std::optional<HostRefusal>& refusal, bool empty,
                          Clock::time_point now) {
    if (progressed) {
        // The attempt wrote new bytes: the server works, the range goes on at once.
        plan_.Add(rest, 0, now);
        return;
    }
    if (refusal && PutBackAtCap(rest, failures, *refusal, now)) {
        return;
    }
    if (empty) {
        // A head and no body while nothing else flows: once in a row is a hiccup, a few times
        // is how this server answers, and waiting for the job-wide limit tells nobody more.
        emptyAnswersInARow_ = arrivedBytes_ == arrivedAtLastEmpty_ ? emptyAnswersInARow_ + 1 : 1;
        arrivedAtLastEmpty_ = arrivedBytes_;
        if (emptyAnswersInARow_ >= kEmptyAnswersFinal) {
            plan_.Add(rest, failures, now);
            Fail(JobError::kNoBody);
            return;
        }
    }
    const int steps = std::min(failures, kMaxBackoffSteps);
    plan_.Add(rest, failures + 1, now + retryDelay_ * (1 << steps));
}

void DownloadJob::RememberRefusal(int served, Clock::time_point now) {
    // What the host allows this engine: the ones it serves for this job, and every connection
    // other jobs hold there (served or not, as far as this job can tell).
    const int others = budget_.InUse(host_) - static_cast<int>(connections_.size());
    budget_.Refused(host_, served + std::max(others, 0), {}, now);
}

void DownloadJob::RetireStalled(Clock::time_point now) {
    // Silent past the time-outs: the range goes on from the last byte written.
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
}

void DownloadJob::DropAbandoned() {
    // Their ranges belong to other connections now. One still unanswered is reset, so a server
    // that holds it in a queue never serves it.
    for (size_t i = 0; i < connections_.size();) {
        RangeConnection& connection = *connections_[i];
        if (!connection.Abandoned()) {
            ++i;
            continue;
        }
        if (!connection.HeardBack()) {
            connection.ResetOnClose();
        }
        Remove(connection);
    }
}

std::vector<ConnectionFacts> DownloadJob::Facts() const {
    std::vector<ConnectionFacts> facts;
    facts.reserve(connections_.size());
    for (const auto& connection : connections_) {
        facts.push_back(connection->Facts());
    }
    return facts;
}

void DownloadJob::DropQueued(Clock::time_point now) {
    if (mode_ != Mode::kRanged) {
        return;
    }
    const std::vector<ConnectionFacts> facts = Facts();
    for (const size_t index : OvertakenConnections(facts)) {
        connections_[index]->MarkOvertaken();  // remembered after the later one has ended
    }
    const std::vector<size_t> queued =
        QueuedConnections(Facts(), pace_, !limit_.ServedAllOnce(), now);
    // From the last, so the indexes of the others stay.
    for (auto index = queued.rbegin(); index != queued.rend(); ++index) {
        // Closed with a reset, so the server never serves it later; the range goes back to the
        // plan whole, without a failure, and the limit follows the count being served.
        RangeConnection& connection = *connections_[*index];
        const ByteRange rest{connection.Next(), connection.End()};
        const int failures = connection.Failures();
        connection.ResetOnClose();
        Remove(connection);
        const int served = std::max(CountServedLately(now), 1);
        limit_.Refused(now);
        RememberRefusal(served, now);
        plan_.Add(rest, failures, now);
    }
}

void DownloadJob::HedgeSilentTail(Clock::time_point now) {
    // Only at the end, when a free connection has nothing else to do.
    if (mode_ != Mode::kRanged || !plan_.Empty() || !MayOpen()) {
        return;
    }
    const std::optional<size_t> silent = SilentTail(Facts(), now);
    if (!silent) {
        return;
    }
    // Raced rather than closed: the silent one may go on, and whichever delivers first keeps the
    // rest (DecideRace); on a server that limits connections the second request may be turned
    // away, which costs the range nothing.
    RangeConnection& first = *connections_[*silent];
    const size_t before = connections_.size();
    if (!StartConnection({first.Next(), first.End()}, 0) || connections_.size() == before) {
        return;
    }
    RangeConnection& second = *connections_.back();
    second.SetRival(&first, true);
    first.SetRival(&second, false);
}

void DownloadJob::FillFreeSlots(Clock::time_point now) {
    while (!ended_ && MayOpen()) {
        if (auto pending = plan_.TakeReady(now)) {
            if (!StartConnection(pending->range, pending->failures)) {
                NoRoomAtHost(pending->range, pending->failures, now);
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

bool DownloadJob::StealFor(Clock::time_point now) {
    // Only a range being served is split: a new request for half of an unanswered one may wait
    // as long (a server slow for some ranges is slow for its halves too), and the answer before
    // it goes on into it anyway (CarryOn). None is split while a connection waits for its
    // answer longer than answers take, nor, once the server turned one away, while any waits:
    // a server that queues connections would queue the new half too, and end the cut one
    // early only to serve a queued one.
    const auto waitedLong = std::max<Clock::duration>(kSplitAnswers * pace_.Typical(), kLongWait);
    const bool someWaitLong = std::any_of(connections_.begin(), connections_.end(), [&](auto& c) {
        return !c->HeardBack() && !c->Abandoned() && now - c->Started() > waitedLong;
    });
    // Within a host's learnt cap a new request is not queued: it may go while others wait.
    if (someWaitLong || (limit_.TurnedAwayOnce() && CountWaiting() > 0 && !budget_.Cap(host_))) {
        return false;
    }
    // At a host's learnt cap, room that opens for several connections at once is shared out at
    // once: unanswered ranges are split too (the host serves what fits its cap).
    const bool capped = budget_.Cap(host_).has_value();
    RangeConnection* largest = nullptr;
    for (const auto& connection : connections_) {
        const bool splittable = connection->Served() || (capped && !connection->HeardBack());
        if (!splittable || connection->Rival() || connection->Abandoned() ||
            (!capped && NextUnanswered(*connection))) {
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
    if (!point || !WorthSplitting(*largest, *point, now)) {
        return false;
    }
    if (!StartConnection({*point, largest->End()}, 0)) {
        return false;
    }
    largest->SetEnd(*point);
    return true;
}

bool DownloadJob::WorthSplitting(const RangeConnection& connection, int64_t point,
                                 Clock::time_point now) const {
    // A connection that streams has its upper half, at its own pace, before a new request is
    // answered when the server's answers are slow: splitting it would only add a request.
    const int64_t got = connection.Next() - connection.Begin();
    const std::chrono::duration<double> streaming =
        now - (connection.Started() + connection.AnswerTime());
    if (got <= 0 || streaming.count() <= 0) {
        return true;  // no pace of its own yet
    }
    const std::chrono::duration<double> answer = kSplitAnswers * pace_.Typical();
    return static_cast<double>(connection.End() - point) * streaming.count() >=
           static_cast<double>(got) * answer.count();
}

RangeConnection* DownloadJob::NextUnanswered(const RangeConnection& connection) const {
    for (const auto& next : connections_) {
        if (next.get() != &connection && next->Begin() == connection.End() && !next->HeardBack() &&
            !next->Abandoned() && !next->Rival()) {
            return next.get();
        }
    }
    return nullptr;
}

ByteRange DownloadJob::CarryOn(RangeConnection& connection) {
    // Called from within libcurl: connections are only marked here, and closed later. The next
    // range's request is still unanswered, while this answer already flows on into it: this
    // one keeps it. (StealFor leaves such a connection whole, so it can.)
    if (RangeConnection* next = NextUnanswered(connection);
        next && next->End() <= connection.BodyEnd()) {
        const ByteRange taken{connection.End(), next->End()};
        next->Abandon();
        return taken;
    }
    // Nor does a range that waits out a delay (a whole body another connection reads, say) or,
    // at a capped host, for room.
    if (auto waiting = plan_.TakeWaitingAt(connection.End(), Now(), settings_.openEnded)) {
        if (waiting->range.end <= connection.BodyEnd()) {
            return waiting->range;
        }
        plan_.Add(waiting->range, waiting->failures, waiting->notBefore);
    }
    return readingOn_ ? ReadOnFrom(connection) : ByteRange{};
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
    return limit_.MayOpen(static_cast<int>(connections_.size()), Now());
}

void DownloadJob::RemoveAllConnections() {
    for (const auto& connection : connections_) {
        curl_multi_remove_handle(multi_.get(), connection->Easy());
    }
    connections_.clear();
}

}  // namespace djfetch
