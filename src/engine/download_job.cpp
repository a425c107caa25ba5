#include "engine/download_job.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "engine/proxy_choice.h"
#include "http/request_url.h"

namespace djfetch {
namespace {

// A job fails once no byte arrived for this many stall time-outs (a minute by default).
constexpr int kIdleLimitStalls = 3;
constexpr auto kHousekeepingEvery = std::chrono::milliseconds(20);
constexpr auto kSpeedSampleEvery = std::chrono::milliseconds(100);
// How often the part file is checked for still having a name.
constexpr auto kNameCheckEvery = std::chrono::seconds(1);
// The file changed on the server this many times: the job starts over once, then fails.
constexpr int kMaxStartOvers = 1;
constexpr int kMaxPollMs = 100;
// The loop turns at least every kMaxPollMs: a gap this long means the process did not run.
constexpr auto kAsleep = std::chrono::seconds(5);
constexpr size_t kMinWriteBlock = 128 << 10;
// libcurl buffers of all connections together stay below this.
constexpr long kReceiveBufferBudget = 16L << 20;
constexpr long kMinReceiveBuffer = 64L << 10;

std::chrono::milliseconds Milliseconds(int32_t value) {
    return std::chrono::milliseconds(std::max<int32_t>(value, 1));
}

ConnectionSettings SettingsFrom(const DownloadParams& params, TlsShare& tls,
                                const NetworkWatch& network) {
    ConnectionSettings settings;
    settings.tls = &tls;
    settings.network = &network;
    settings.caFile = TextFromBytes(params.caFile);
    settings.url = RequestUrl(TextFromBytes(params.sourceUrl));
    // Chosen for this URL's scheme and host, as libcurl would choose it.
    settings.proxy = !params.proxy.empty()
                         ? TextFromBytes(params.proxy)
                         : ProxyFromEnvironment(settings.url,
                                                [](const char* name) { return std::getenv(name); });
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
                         ConnectionBudget& budget, TlsShare& tls, NetworkWatch& network)
    : settings_(SettingsFrom(params, tls, network)),
      target_(std::move(target)),
      progress_(progress),
      budget_(budget),
      network_(network),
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
    if (resume_ && file_.Reopen(resume_->partFile, resume_->total) == JobError::kNone &&
        !resume_->missing.empty()) {
        return JobError::kNone;
    }
    // A part file left by an earlier run of the program is stale: this job starts afresh.
    resume_.reset();
    std::error_code ignored;
    std::filesystem::remove(target_.partFile, ignored);
    return file_.Create(target_.partFile, -1);
}

void DownloadJob::Cancel(JobError why) {
    JobError none = JobError::kNone;
    cancelled_.compare_exchange_strong(none, why);
    if (multi_) {
        curl_multi_wakeup(multi_.get());
    }
}

void DownloadJob::Run() {
    const auto start = Now();
    lastTurn_ = start;
    lastSample_ = start;
    lastNameCheck_ = start;
    lastProgress_ = start;
    lastHousekeeping_ = start;
    speedMeter_.Sample(start, 0);
    StartFirst(start);
    // Every step does nothing once the job has ended.
    while (!ended_ && !StopIfCancelled()) {
        int running = 0;
        if (curl_multi_perform(multi_.get(), &running) != CURLM_OK) {
            Fail(JobError::kTransferError);
            break;
        }
        const auto now = Now();
        if (now - lastTurn_ > kAsleep) {
            Slept(now - lastTurn_);
        }
        lastTurn_ = now;
        ReadFinishedTransfers(now);
        FollowChange(now);
        Housekeeping(now);
        FillFreeSlots(now);
        CompleteWhenDone();
        if (!ended_) {
            curl_multi_poll(multi_.get(), nullptr, 0, PollTimeoutMs(now), nullptr);
        }
    }
    RemoveAllConnections();
}

bool DownloadJob::StopIfCancelled() {
    if (const JobError why = cancelled_.load(); why != JobError::kNone) {
        Fail(why);
        return true;
    }
    return false;
}

void DownloadJob::FollowChange(Clock::time_point now) {
    if (!changed_ || ended_) {
        return;
    }
    if (startingAfresh_) {
        // What an earlier attempt kept belongs to another version: no start over of this job.
        startingAfresh_ = false;
        StartOver(now);
        --startedOver_;
        return;
    }
    if (startedOver_ >= kMaxStartOvers) {
        Fail(JobError::kSourceChanged);
    } else {
        StartOver(now);
    }
}

void DownloadJob::CompleteWhenDone() {
    if (!ended_ && connections_.empty() && plan_.Empty()) {
        Complete();
    }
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

void DownloadJob::StartOver(Clock::time_point now) {
    // Bytes of two versions must never meet in one file: all written so far is dropped, and
    // the job begins again with a first request for the new version.
    RemoveAllConnections();
    changed_ = false;
    readingOn_ = false;
    settings_.noRange = false;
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
    StartFirst(now);
}

void DownloadJob::Housekeeping(Clock::time_point now) {
    if (ended_ || now - lastHousekeeping_ < kHousekeepingEvery) {
        return;
    }
    lastHousekeeping_ = now;
    RetireStalled(now);
    if (!ended_) {
        DropAbandoned();
        DropQueued(now);
        HedgeSilentTail(now);
    }
    if (!ended_) {
        WatchProgress(now);
    }
}

void DownloadJob::WatchProgress(Clock::time_point now) {
    const int64_t received = progress_.receivedBytes.load();
    WatchNetwork(now);
    if (received != lastReceived_ || network_.Away()) {
        // Waiting for the network spends no retries.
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
    if (now - lastSample_ >= kSpeedSampleEvery) {
        // Bytes as they arrive, not as they reach the file: writes come in blocks, and the
        // last ones all at once at the end.
        lastSample_ = now;
        progress_.speed.store(speedMeter_.Sample(now, arrivedBytes_));
    }
}

void DownloadJob::Complete() {
    // A cancel that came before the last byte wins: the caller is told the job ended cancelled.
    if (StopIfCancelled()) {
        return;
    }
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
    progress_.speed.store(speedMeter_.Sample(Now(), arrivedBytes_));
    progress_.Finish(JobState::kComplete, JobError::kNone);
}

void DownloadJob::Fail(JobError error) {
    if (ended_) {
        return;
    }
    ended_ = true;
    KeepPart(error);
    RemoveAllConnections();
    if (kept_) {
        file_.Keep();
    } else {
        file_.Discard();
    }
    progress_.Finish(JobState::kFailed, error);
}

void DownloadJob::KeepPart(JobError error) {
    // Kept only what a retry can go on from: ranges of a file of known size, still named, of a
    // job that failed on its own (a cancel or a newer download of the name wants it gone, and a
    // file that changed has bytes of two versions).
    if (error == JobError::kCancelled || error == JobError::kReplaced ||
        error == JobError::kFileError || error == JobError::kSourceChanged ||
        mode_ != Mode::kRanged || total_ <= 0 || !file_.StillNamed()) {
        return;
    }
    const auto now = Now();
    std::vector<ByteRange> missing;
    for (const auto& pending : plan_.Waiting()) {
        missing.push_back({pending.range.begin, std::min(pending.range.end, total_)});
    }
    for (const auto& connection : connections_) {
        connection->FlushIfOlder(now, Clock::duration::zero());  // a failed write stays missing
        missing.push_back({connection->Written(), std::min(connection->End(), total_)});
    }
    KeptPart part{target_.partFile, total_, etag_, lastModified_, JoinRanges(std::move(missing))};
    if (part.Kept() > 0) {
        kept_ = std::move(part);
    }
}

void DownloadJob::Slept(Clock::duration gap) {
    // Stopped or asleep: neither the connections' time-outs nor the job's idle limit count the
    // time it did not run. Connections that the server closed meanwhile end on their own and
    // go on from their last byte.
    lastProgress_ += gap;
    for (const auto& connection : connections_) {
        connection->Rebase(gap);
    }
}

void DownloadJob::WatchNetwork(Clock::time_point now) {
    if (arrivedBytes_ != heardBytes_) {
        heardBytes_ = arrivedBytes_;
        network_.Heard(now);
    }
    progress_.waitingForNetwork.store(network_.Away());
}

}  // namespace djfetch
