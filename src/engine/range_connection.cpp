#include "engine/range_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "engine/network_watch.h"
#include "engine/tls_share.h"
#include "text/text_primitives.h"

namespace djfetch {
namespace {

// Pieces at least this large go straight from libcurl's buffer to the file.
constexpr size_t kDirectWriteBytes = 64 << 10;
constexpr long kMaxRedirects = 5;

// Header texts end at a line break: nothing from outside can add a header of its own.
std::string HeaderSafe(const std::string& text) {
    return text.substr(0, text.find_first_of("\r\n"));
}

// A header's value without the blanks and the line break around it.
std::string HeaderValue(std::string_view value) {
    const size_t first = value.find_first_not_of(" \t");
    const size_t last = value.find_last_not_of(" \t\r\n");
    return first == std::string_view::npos ? std::string()
                                           : std::string(value.substr(first, last - first + 1));
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Failures that the same request would meet again.
bool Permanent(CURLcode code) {
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
        case CURLE_TOO_MANY_REDIRECTS:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_OUT_OF_MEMORY:
        case CURLE_NOT_BUILT_IN:
            return true;
        default:
            return false;
    }
}

// Failures of the connection itself, before an answer: what a server at its limit does.
bool TurnedAway(CURLcode code) {
    return code == CURLE_COULDNT_CONNECT || code == CURLE_GOT_NOTHING || code == CURLE_RECV_ERROR ||
           code == CURLE_SEND_ERROR || code == CURLE_PARTIAL_FILE;
}

}  // namespace

RangeConnection::RangeConnection(const ConnectionSettings& settings, ByteRange range, int failures,
                                 OutputFile& file, std::atomic<int64_t>& receivedBytes,
                                 int64_t& arrivedBytes, HeadJudge judge, EndReached endReached)
    : settings_(settings),
      file_(file),
      receivedBytes_(receivedBytes),
      arrivedBytes_(arrivedBytes),
      judge_(std::move(judge)),
      endReached_(std::move(endReached)),
      easy_(curl_easy_init()),
      begin_(range.begin),
      next_(range.begin),
      end_(range.end),
      requestedEnd_(settings.openEnded || settings.noRange ? kOpenEnd : range.end),
      failures_(failures),
      flushed_(range.begin),
      started_(settings.network ? settings.network->Time().Now() : Clock::now()),
      lastByte_(started_) {
    if (!easy_) {
        return;
    }
    CURL* easy = easy_.get();
    rangeText_ = std::to_string(begin_) + "-";
    if (requestedEnd_ != kOpenEnd) {
        rangeText_ += std::to_string(requestedEnd_ - 1);
    }
    curl_easy_setopt(easy, CURLOPT_URL, settings_.url.c_str());
    if (!settings_.noRange) {
        curl_easy_setopt(easy, CURLOPT_RANGE, rangeText_.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, settings_.keepAlive ? 0L : 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    // One range per TCP connection: HTTP/2 would put them all on one.
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A cancel during a host lookup ends at once: libcurl leaves its resolver thread to finish
    // alone instead of joining it.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, settings_.connectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, settings_.receiveBufferBytes);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &RangeConnection::OnHeaderLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &RangeConnection::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &RangeConnection::OnSocket);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, this);
    if (settings_.network && settings_.network->Gate()) {
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &RangeConnection::OnOpenSocket);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
    }
    if (!settings_.referer.empty()) {
        curl_easy_setopt(easy, CURLOPT_REFERER, HeaderSafe(settings_.referer).c_str());
    }
    if (!settings_.cookies.empty()) {
        curl_easy_setopt(easy, CURLOPT_COOKIE, HeaderSafe(settings_.cookies).c_str());
    }
    if (!settings_.userAgent.empty()) {
        curl_easy_setopt(easy, CURLOPT_USERAGENT, HeaderSafe(settings_.userAgent).c_str());
    }
    if (settings_.tls) {
        settings_.tls->Apply(easy, settings_.caFile);
    }
    // The proxy chosen for the job (none: an empty text, which also keeps libcurl from
    // choosing one from the environment on its own).
    curl_easy_setopt(easy, CURLOPT_PROXY, settings_.proxy.c_str());
    // The bytes as stored: a compressed answer would be saved compressed, and its ranges would
    // be ranges of the compressed form.
    headers_.reset(curl_slist_append(nullptr, "Accept-Encoding: identity"));
    if (!settings_.ifRange.empty()) {
        // The range only of the version the job started with; another comes whole (200).
        const std::string line = "If-Range: " + HeaderSafe(settings_.ifRange);
        curl_slist_append(headers_.get(), line.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers_.get());
}

RangeConnection::~RangeConnection() = default;

size_t RangeConnection::OnHeaderLine(char* data, size_t size, size_t count, void* self) {
    auto& connection = *static_cast<RangeConnection*>(self);
    const std::string_view line(data, size * count);
    connection.lastByte_ = connection.Now();
    if (!connection.anyByte_) {
        connection.answeredAt_ = connection.lastByte_;
        connection.anyByte_ = true;
    }
    if (connection.newConnection_ && !connection.tlsReported_ && connection.settings_.tls &&
        StartsWith(connection.settings_.url, "https://", true)) {
        connection.tlsReported_ = connection.settings_.tls->Report(connection.easy_.get());
    }
    if (StartsWith(line, "http/", true)) {
        // A new answer (after a redirect or an interim one): forget the previous head.
        connection.contentRangeSeen_ = false;
        connection.contentRange_.clear();
        connection.etag_.clear();
        connection.lastModified_.clear();
        connection.acceptRanges_ = false;
        connection.contentEncoding_.clear();
        const size_t blank = line.find(' ');
        connection.successHead_ =
            blank != std::string_view::npos && blank + 1 < line.size() && line[blank + 1] == '2';
    } else if (StartsWith(line, "content-range:", true)) {
        connection.contentRangeSeen_ = true;
        connection.contentRange_ = std::string(line.substr(std::strlen("content-range:")));
    } else if (StartsWith(line, "etag:", true)) {
        connection.etag_ = HeaderValue(line.substr(std::strlen("etag:")));
    } else if (StartsWith(line, "last-modified:", true)) {
        connection.lastModified_ = HeaderValue(line.substr(std::strlen("last-modified:")));
    } else if (StartsWith(line, "accept-ranges:", true)) {
        connection.acceptRanges_ =
            Lower(HeaderValue(line.substr(std::strlen("accept-ranges:")))).find("bytes") !=
            std::string::npos;
    } else if (StartsWith(line, "content-encoding:", true)) {
        connection.contentEncoding_ =
            Lower(HeaderValue(line.substr(std::strlen("content-encoding:"))));
    }
    return size * count;
}

int RangeConnection::OnSocket(void* self, curl_socket_t socket, curlsocktype purpose) {
    if (purpose == CURLSOCKTYPE_IPCXN) {
        static_cast<RangeConnection*>(self)->socket_ = socket;
        static_cast<RangeConnection*>(self)->newConnection_ = true;
    }
    return CURL_SOCKOPT_OK;
}

curl_socket_t RangeConnection::OnOpenSocket(void* self, curlsocktype /*purpose*/,
                                            curl_sockaddr* address) {
    auto& connection = *static_cast<RangeConnection*>(self);
    if (const int error = connection.settings_.network->Gate()(); error != 0) {
        connection.osError_ = error;
        return CURL_SOCKET_BAD;
    }
    return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

RangeConnection::Clock::time_point RangeConnection::Now() const {
    return settings_.network ? settings_.network->Time().Now() : Clock::now();
}

void RangeConnection::LimitConnectTime(std::chrono::milliseconds limit) {
    if (limit.count() < settings_.connectTimeoutMs) {
        curl_easy_setopt(easy_.get(), CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limit.count()));
    }
}

void RangeConnection::Rebase(Clock::duration gap) {
    started_ += gap;
    lastByte_ += gap;
    answeredAt_ += gap;
    blockSince_ += gap;
}

bool RangeConnection::NetworkAway(bool nameResolvedBefore, Clock::time_point lastHeard) const {
    AttemptFailure failure;
    failure.code = code_;
    failure.osError = osError_;
    failure.connected = connected_;
    failure.answered = Answered() || anyByte_;
    failure.nameResolvedBefore = nameResolvedBefore;
    failure.heardSinceStart = lastHeard > started_;
    return NetworkAwayFailure(failure);
}

void RangeConnection::ResetOnClose() {
    // The socket number is trusted only while it still is this attempt's connection: the same
    // local port as libcurl reports for it (a racing second address may have lost and closed).
    long localPort = 0;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (socket_ == CURL_SOCKET_BAD ||
        curl_easy_getinfo(easy_.get(), CURLINFO_LOCAL_PORT, &localPort) != CURLE_OK ||
        localPort <= 0 ||
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return;
    }
    const uint16_t port = address.ss_family == AF_INET6
                              ? ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port)
                              : ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (port != localPort) {
        return;
    }
    const linger reset{1, 0};
    setsockopt(socket_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
}

size_t RangeConnection::OnBody(char* data, size_t size, size_t count, void* self) {
    return static_cast<RangeConnection*>(self)->TakeBody(data, size * count);
}

bool RangeConnection::JudgeHead() {
    headJudged_ = true;
    ResponseHead head;
    curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &head.status);
    status_ = head.status;
    curl_off_t length = -1;
    if (curl_easy_getinfo(easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) {
        head.contentLength = length;
    }
    head.hasContentRange = contentRangeSeen_;
    if (contentRangeSeen_) {
        head.contentRange = ParseContentRange(contentRange_);
    }
    head.etag = etag_;
    head.lastModified = lastModified_;
    head.acceptRanges = acceptRanges_;
    head.contentEncoding = contentEncoding_;
    verdict_ = judge_(*this, head);
    switch (verdict_.kind) {
        case HeadVerdict::Kind::kAccept:
            bodyPosition_ = verdict_.bodyOffset;
            return true;
        case HeadVerdict::Kind::kRetry:
            stopped_ = Result{Outcome::kRetry, verdict_.error, verdict_.blameless, verdict_.later};
            return false;
        case HeadVerdict::Kind::kFail:
            stopped_ = Result{Outcome::kFail, verdict_.error};
            return false;
    }
    return false;
}

size_t RangeConnection::TakeBody(const char* data, size_t size) {
    const size_t taken = size;  // what libcurl must hear back to go on
    lastByte_ = Now();
    if (!anyByte_) {
        answeredAt_ = lastByte_;
        anyByte_ = true;
    }
    if (!headJudged_ && !JudgeHead()) {
        return 0;  // libcurl stops the transfer
    }
    int64_t position = bodyPosition_;
    bodyPosition_ += static_cast<int64_t>(size);
    for (;;) {
        // An answer from an earlier byte on (a whole body, a resumed request, a range further
        // on): skip what is not ours.
        if (position < next_) {
            const int64_t skip = std::min<int64_t>(next_ - position, static_cast<int64_t>(size));
            data += skip;
            size -= static_cast<size_t>(skip);
            position += skip;
        }
        if (size == 0) {
            return taken;
        }
        const std::optional<ByteRange> further = GoOn(size);
        const int64_t room = end_ - next_;
        const size_t keep =
            static_cast<size_t>(std::min<int64_t>(room, static_cast<int64_t>(size)));
        arrivedBytes_ += static_cast<int64_t>(keep);
        if (keep > 0 && !Store(data, keep)) {
            return 0;
        }
        data += keep;
        size -= keep;
        position += static_cast<int64_t>(keep);
        if (further && next_ == end_) {
            // Its range is in: what is gathered goes to the file, and the answer skips on to
            // the range further on (the bytes between are another connection's).
            if (!Flush()) {
                return 0;
            }
            next_ = further->begin;
            flushed_ = further->begin;
            end_ = further->end;
            continue;
        }
        if (size > 0) {
            // Bytes past the end: expected when the end was moved down, a fault when the answer
            // runs past what it announced.
            const bool moved = end_ < verdict_.bodyEnd;
            stopped_ = moved ? Result{Outcome::kDone, JobError::kNone}
                             : Result{Outcome::kRetry, JobError::kBadResponse};
            return 0;
        }
        if (next_ == end_ && end_ < verdict_.bodyEnd) {
            // Our part is in; the rest of this answer belongs to another connection.
            if (!Flush()) {
                return 0;
            }
            stopped_ = Result{Outcome::kDone, JobError::kNone};
            return 0;
        }
        return taken;
    }
}

std::optional<ByteRange> RangeConnection::GoOn(size_t size) {
    // Asked once the answer's next `size` bytes reach this connection's end while the answer
    // goes on past it: the job may let it go on into the next range, or on to one further on.
    if (end_ - next_ > static_cast<int64_t>(size) || end_ >= verdict_.bodyEnd || abandoned_ ||
        !endReached_) {
        return std::nullopt;
    }
    const ByteRange next = endReached_(*this);
    if (next.Size() <= 0 || next.begin < end_ || next.begin >= verdict_.bodyEnd) {
        return std::nullopt;  // it stops at its end
    }
    const ByteRange within{next.begin, std::min(next.end, verdict_.bodyEnd)};
    if (within.begin == end_) {
        end_ = within.end;
        return std::nullopt;
    }
    return within;
}

bool RangeConnection::Store(const char* data, size_t size) {
    if (blockUsed_ > 0 && blockUsed_ + size > settings_.writeBlockBytes && !Flush()) {
        return false;
    }
    if (blockUsed_ == 0 && size >= kDirectWriteBytes) {
        JobError error = file_.WriteAt(data, size, next_);
        if (error != JobError::kNone) {
            stopped_ = Result{Outcome::kFail, error};
            return false;
        }
        next_ += static_cast<int64_t>(size);
        flushed_ = next_;
        receivedBytes_.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
        return true;
    }
    if (!block_) {
        block_ = std::make_unique_for_overwrite<char[]>(settings_.writeBlockBytes);
    }
    if (blockUsed_ == 0) {
        blockSince_ = Now();
    }
    std::memcpy(block_.get() + blockUsed_, data, size);
    blockUsed_ += size;
    next_ += static_cast<int64_t>(size);
    if (blockUsed_ >= settings_.writeBlockBytes) {
        return Flush();
    }
    return true;
}

bool RangeConnection::Flush() {
    if (blockUsed_ == 0) {
        return true;
    }
    JobError error = file_.WriteAt(block_.get(), blockUsed_, flushed_);
    if (error != JobError::kNone) {
        stopped_ = Result{Outcome::kFail, error};
        return false;
    }
    receivedBytes_.fetch_add(static_cast<int64_t>(blockUsed_), std::memory_order_relaxed);
    flushed_ += static_cast<int64_t>(blockUsed_);
    blockUsed_ = 0;
    return true;
}

RangeConnection::Result RangeConnection::FlushIfOlder(Clock::time_point now, Clock::duration age) {
    if (blockUsed_ > 0 && now - blockSince_ >= age && !Flush()) {
        return *stopped_;
    }
    return Result{};
}

bool RangeConnection::Stalled(Clock::time_point now) const {
    if (!anyByte_) {
        return now - started_ > settings_.requestTimeout;
    }
    return now - lastByte_ > settings_.stallTimeout;
}

ConnectionFacts RangeConnection::Facts() const {
    ConnectionFacts facts;
    facts.started = started_;
    facts.lastByte = lastByte_;
    facts.heardBack = anyByte_;
    facts.served = Served();
    facts.newConnection = newConnection_;
    facts.racing = rival_ != nullptr || abandoned_;
    facts.overtaken = overtaken_;
    facts.rest = end_ - next_;
    return facts;
}

RangeConnection::Result RangeConnection::Finish(CURLcode code) {
    const Result result = Conclude(code);
    code_ = code;
    if (long error = 0;
        osError_ == 0 && curl_easy_getinfo(easy_.get(), CURLINFO_OS_ERRNO, &error) == CURLE_OK) {
        osError_ = static_cast<int>(error);
    }
    // A new socket counts once libcurl says it connected; without one, the attempt either
    // reused an open connection (made earlier) or failed before connecting, which its code
    // says (no name, no socket).
    curl_off_t connectTime = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_CONNECT_TIME_T, &connectTime);
    connected_ = anyByte_ || (newConnection_ ? connectTime > 0
                                             : code != CURLE_COULDNT_CONNECT &&
                                                   code != CURLE_COULDNT_RESOLVE_HOST &&
                                                   code != CURLE_COULDNT_RESOLVE_PROXY);
    refused_ = result.outcome == Outcome::kRetry && next_ == begin_ &&
               (status_ == 429 || status_ == 503 || (!headJudged_ && TurnedAway(code)));
    emptyAnswer_ = result.outcome == Outcome::kRetry && successHead_ && next_ == begin_ &&
                   (!headJudged_ || verdict_.kind == HeadVerdict::Kind::kAccept) &&
                   TurnedAway(code);
    unreachable_ = result.outcome == Outcome::kRetry && status_ == 0 && next_ == begin_ &&
                   (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST ||
                    code == CURLE_COULDNT_RESOLVE_PROXY);
    return result;
}

RangeConnection::Result RangeConnection::Conclude(CURLcode code) {
    // Whatever arrived intact is kept: a retry goes on from the byte after it.
    if (!Flush()) {
        return *stopped_;
    }
    if (stopped_) {
        return *stopped_;
    }
    long connectStatus = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_HTTP_CONNECTCODE, &connectStatus);
    if (code != CURLE_OK && connectStatus == 407) {
        // The proxy wants a login for the tunnel; no credentials are sent, so none will come.
        return Result{Outcome::kFail, JobError::kProxyLogin};
    }
    if (code != CURLE_OK && connectStatus >= 300) {
        // The proxy would not open the tunnel at all (403: not this host or port).
        proxyStatus_ = connectStatus;
        return Result{Outcome::kFail, JobError::kProxyRefused};
    }
    if (code == CURLE_OK || code == CURLE_HTTP_RETURNED_ERROR) {
        // An answer without a body never reached the body callback.
        if (!headJudged_ && !JudgeHead()) {
            return *stopped_;
        }
        if (next_ == end_ || (code == CURLE_OK && end_ == kOpenEnd)) {
            return Result{Outcome::kDone, JobError::kNone};
        }
        // Shorter than asked for: the rest is fetched again.
        return Result{Outcome::kRetry, JobError::kBadResponse};
    }
    return Result{Permanent(code) ? Outcome::kFail : Outcome::kRetry, ErrorOf(code)};
}

JobError RangeConnection::ErrorOf(CURLcode code) const {
    if (code != CURLE_PEER_FAILED_VERIFICATION) {
        return JobError::kTransferError;
    }
    // The chain's verdict, from OpenSSL. libcurl checks the host name itself, after a chain
    // OpenSSL accepted, and then leaves the verdict unread ("unspecified"): the chain was fine.
    long verdict = X509_V_OK;
    curl_easy_getinfo(easy_.get(), CURLINFO_SSL_VERIFYRESULT, &verdict);
    switch (verdict) {
        case X509_V_OK:
        case X509_V_ERR_UNSPECIFIED:
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
            return JobError::kCertWrongHost;
        case X509_V_ERR_CERT_HAS_EXPIRED:
            return JobError::kCertExpired;
        default:
            return JobError::kCertUntrusted;
    }
}

}  // namespace djfetch
