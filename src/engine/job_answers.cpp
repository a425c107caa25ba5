// The job's judgement of each answer's head: the first answer sets the size, the mode and the
// file's validator; every later one must be the range asked for, of that same version.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "engine/download_job.h"

namespace djfetch {
namespace {

// Answers for another range than asked for: one may be a slip, the second is how the server
// answers, and the job fails.
constexpr int kWrongRangesFinal = 2;
// A whole body where a range was asked for is read (skipping to the range) when no more than
// this lies before the range: about what asking again costs on a slow line.
constexpr int64_t kCheapSkipBytes = 64 << 10;
// ... or when the server ignored Range this many times in a row: asking again does not help.
constexpr int kWholeBodiesBeforeReading = 3;

bool StrongEtag(const std::string& etag) {
    return !etag.empty() && etag.rfind("W/", 0) != 0;
}

// One validator in two spellings: a server may mark an ETag weak while the file is fresh
// (under a second old) and strong after, for the same content.
bool SameEtag(std::string_view one, std::string_view other) {
    const auto opaque = [](std::string_view etag) {
        return etag.substr(0, 2) == "W/" ? etag.substr(2) : etag;
    };
    return opaque(one) == opaque(other);
}

bool RetryableStatus(long status) {
    return status == 408 || status == 429 || status == 500 || status == 502 || status == 503 ||
           status == 504;
}

}  // namespace

HeadVerdict DownloadJob::AcceptFirstAnswer(RangeConnection& connection, Mode mode, int64_t total,
                                           int64_t bodyOffset, int64_t bodyEnd,
                                           const ResponseHead& head) {
    // Known size: the part file stands at its full length from now on.
    JobError error = file_.Reserve(total);
    if (error != JobError::kNone) {
        return {HeadVerdict::Kind::kFail, error};
    }
    mode_ = mode;
    total_ = total;
    progress_.totalBytes.store(total);
    // Every later range must come from this version of the file. If-Range names a strong ETag,
    // else (no ETag at all) the date; a weak ETag is not sent there, nor the date beside it: a
    // server may answer such a request whole while its date is too fresh to trust. Without
    // If-Range the validator and size of every answer still catch a change.
    etag_ = head.etag;
    lastModified_ = head.lastModified;
    settings_.ifRange = StrongEtag(etag_) ? etag_ : etag_.empty() ? lastModified_ : std::string();
    const auto now = Now();
    if (mode == Mode::kRanged) {
        limit_.Open(ConnectionCountFor(total, threadCount_, minSegment_), now);
        // On a host known to cap connections, no more ranges than it serves: more room is
        // used by splitting served ranges once it opens.
        const int cap = budget_.Cap(host_).value_or(limit_.Limit());
        std::vector<ByteRange> ranges = SplitEvenly(total, std::min(cap, limit_.Limit()));
        connection.SetEnd(ranges.front().end);
        for (size_t i = 1; i < ranges.size(); ++i) {
            plan_.Add(ranges[i], 0, now);
        }
    } else {
        limit_.Open(1, now);
        connection.SetEnd(total >= 0 ? total : kOpenEnd);
    }
    return {HeadVerdict::Kind::kAccept, JobError::kNone, bodyOffset, bodyEnd};
}

HeadVerdict DownloadJob::JudgeValidator(const ResponseHead& head) {
    const HeadVerdict same{HeadVerdict::Kind::kAccept};
    const HeadVerdict changed{HeadVerdict::Kind::kFail, JobError::kSourceChanged};
    // Only what the first answer named is compared: an answer without it tells nothing.
    if (!etag_.empty()) {
        if (!head.etag.empty() && !SameEtag(head.etag, etag_)) {
            return changed;
        }
        if (!StrongEtag(etag_) && StrongEtag(head.etag)) {
            // The same version, now named strong: later requests may name it in If-Range.
            etag_ = head.etag;
            settings_.ifRange = etag_;
        }
    } else if (!lastModified_.empty() && !head.lastModified.empty() &&
               head.lastModified != lastModified_) {
        return changed;
    }
    // Under If-Range a whole body means another version, unless it names ours: then the
    // server merely ignored Range.
    if (head.status == 200 && !settings_.ifRange.empty()) {
        const bool ours =
            !etag_.empty() ? SameEtag(head.etag, etag_) : head.lastModified == lastModified_;
        return ours ? same : changed;
    }
    return same;
}

HeadVerdict DownloadJob::WrongRange(const RangeConnection& connection, const ResponseHead& head) {
    if (++wrongRanges_ >= kWrongRangesFinal) {
        if (mode_ == Mode::kRanged) {
            return RangeRefused(connection, head);
        }
        return {HeadVerdict::Kind::kFail, JobError::kBadResponse};
    }
    return {HeadVerdict::Kind::kRetry, JobError::kBadResponse};
}

HeadVerdict DownloadJob::JudgeWholeBody(RangeConnection& connection, int64_t length) {
    // The server ignored Range this time. Reading on from byte 0 pays only when little lies
    // before the range, or when the server keeps ignoring it, and then for one connection at a
    // time: N connections reading the file's head N times would only share the line. Otherwise
    // the body is dropped and the range asked for again, which is no failure of the range: at
    // once while the server answers ranges now and then, after the retry delay while another
    // connection reads the whole body.
    ++wholeBodiesInARow_;
    if (readingOn_) {
        return {HeadVerdict::Kind::kAccept, JobError::kNone, 0, length >= 0 ? length : total_};
    }
    const bool cheap = connection.Next() <= kCheapSkipBytes;
    const bool readingWhole = std::any_of(connections_.begin(), connections_.end(), [&](auto& c) {
        return c.get() != &connection && c->Served() && c->ReadsFromStart();
    });
    if (cheap || (wholeBodiesInARow_ > kWholeBodiesBeforeReading && !readingWhole)) {
        return {HeadVerdict::Kind::kAccept, JobError::kNone, 0, length >= 0 ? length : total_};
    }
    HeadVerdict again{HeadVerdict::Kind::kRetry, JobError::kBadResponse};
    again.blameless = true;
    again.later = readingWhole;
    return again;
}

void DownloadJob::DecideRace(RangeConnection& connection) {
    // Whichever of a hedged pair delivers first keeps the rest: the second request's answer
    // wins when the first brought nothing since the second asked; the first wins when its own
    // answer's head comes first (it had sent headers, then nothing).
    RangeConnection& second = connection.Hedge() ? connection : *connection.Rival();
    RangeConnection& first = connection.Hedge() ? *connection.Rival() : connection;
    const bool secondWins = connection.Hedge() && first.Next() == second.Begin();
    (secondWins ? first : second).Abandon();
    first.SetRival(nullptr, false);
    second.SetRival(nullptr, false);
}

HeadVerdict DownloadJob::Judge(RangeConnection& connection, const ResponseHead& head) {
    serverReached_ = true;  // an answer of any kind
    pace_.Seen(connection.AnswerTime());
    HeadVerdict verdict = Assess(connection, head);
    if (verdict.kind == HeadVerdict::Kind::kAccept && mode_ == Mode::kRanged) {
        limit_.Served(CountServed() + 1);  // this one is not counted as served yet
    }
    if (verdict.kind == HeadVerdict::Kind::kAccept && connection.Rival()) {
        DecideRace(connection);
    }
    if (connection.Abandoned() && verdict.kind == HeadVerdict::Kind::kAccept) {
        // Lost a race or was overtaken: nothing of this answer is wanted.
        verdict = {HeadVerdict::Kind::kRetry, JobError::kNone};
        verdict.blameless = true;
    }
    if (verdict.kind == HeadVerdict::Kind::kAccept) {
        connection.MarkServed(Clock::now());
    }
    return verdict;
}

HeadVerdict DownloadJob::Assess(RangeConnection& connection, const ResponseHead& head) {
    const HeadVerdict retry{HeadVerdict::Kind::kRetry, JobError::kBadResponse};
    const long status = head.status;
    if (status == 416 && mode_ == Mode::kProbing && head.contentRange &&
        head.contentRange->first < 0 && head.contentRange->total == 0) {
        return AcceptFirstAnswer(connection, Mode::kSingle, 0, 0, 0, head);  // an empty file
    }
    if (status == 416 && mode_ == Mode::kRanged && connection.Begin() < total_) {
        return RangeRefused(connection, head);  // a range inside the file
    }
    if (status == 407 && !settings_.proxy.empty()) {
        return {HeadVerdict::Kind::kFail, JobError::kProxyLogin};  // the proxy's, not the server's
    }
    if (status >= 400) {
        progress_.httpStatus.store(static_cast<int32_t>(std::min<long>(status, 999)));
        return {RetryableStatus(status) ? HeadVerdict::Kind::kRetry : HeadVerdict::Kind::kFail,
                JobError::kHttpStatus};
    }
    if ((status == 200 || status == 206) && !head.contentEncoding.empty() &&
        head.contentEncoding != "identity") {
        // Asked for the bytes as stored and sent another form: saving it would save the wrong
        // file, and its ranges would not fit the file's.
        return {HeadVerdict::Kind::kFail, JobError::kCompressed};
    }
    if (resume_ && mode_ == Mode::kProbing && (status == 200 || status == 206)) {
        return JudgeResumed(connection, head);
    }
    if (mode_ != Mode::kProbing && (status == 200 || status == 206)) {
        if (HeadVerdict version = JudgeValidator(head);
            version.kind != HeadVerdict::Kind::kAccept) {
            return version;
        }
    }
    if (status == 206) {
        if (!head.contentRange || head.contentRange->first < 0 || head.contentRange->total < 0) {
            return WrongRange(connection, head);
        }
        const ContentRange& range = *head.contentRange;
        const int64_t expectedLast =
            connection.RequestedEnd() != kOpenEnd ? connection.RequestedEnd() - 1 : range.total - 1;
        if (range.first != connection.Begin() || range.last != expectedLast) {
            return WrongRange(connection, head);
        }
        if (head.contentLength >= 0 && head.contentLength != range.last - range.first + 1) {
            return retry;
        }
        wholeBodiesInARow_ = 0;
        if (mode_ == Mode::kProbing) {
            return AcceptFirstAnswer(connection, Mode::kRanged, range.total, range.first,
                                     range.last + 1, head);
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
            // A server that says it serves ranges (a cache filling, say) split like a 206: this
            // connection reads on from byte 0 and the others ask for their ranges.
            const bool ranged = head.acceptRanges && length > 0;
            return AcceptFirstAnswer(connection, ranged ? Mode::kRanged : Mode::kSingle, length, 0,
                                     length >= 0 ? length : kOpenEnd, head);
        }
        // The whole body again: written from byte 0 on, skipping what lies before the range.
        if (total_ >= 0 && length >= 0 && length != total_) {
            return {HeadVerdict::Kind::kFail, JobError::kBadResponse};
        }
        if (mode_ == Mode::kRanged) {
            return JudgeWholeBody(connection, length);
        }
        if (total_ >= 0 && length != total_) {
            return retry;
        }
        return {HeadVerdict::Kind::kAccept, JobError::kNone, 0, length >= 0 ? length : kOpenEnd};
    }
    return {HeadVerdict::Kind::kFail, JobError::kBadResponse};
}

}  // namespace djfetch
