/*
 * Sits between loopback clients and one backend port and copies bytes both ways, recording each
 * request as it passes. AcceptLoop runs on its own thread and puts each connection it keeps into
 * connections_ with a thread of its own: Serve relays to the backend, or Refuse answers it when a
 * cap from acceptLimits_ is reached. On the relay path, client bytes go through RequestParser, so
 * each request is recorded before it is forwarded. ReapFinished joins the finished threads at the
 * next accept. Stop shuts down every socket so that blocked reads return, then joins all threads.
 * mutex_ guards the list, the fds in it, peakOpen_ and accepted_.
 */
#include "recording_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace djfetch::demo {
namespace {

// A buffer that grows past this without a blank line makes the parser give up, and Refuse stops
// reading the head once it reaches this size.
constexpr size_t kMaxHead = 64 * 1024;
// Appending stops once the stored body has reached 1 MiB, so it can overshoot by one read. Later
// bytes still count against bodyLeft_, so the parser stays in step with the stream.
constexpr size_t kMaxRecordedBody = 1024 * 1024;

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// MSG_NOSIGNAL turns a send to a closed peer into an error return instead of SIGPIPE. A zero or
// failed send ends the write with false; EINTR is retried.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Only EINTR is retried: 0 means the peer closed and a negative value is an error, and callers
// treat both as the end of the stream.
ssize_t ReadSome(int fd, char* buffer, size_t size) {
    for (;;) {
        ssize_t n = recv(fd, buffer, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

std::string TrimLeft(std::string text) {
    size_t first = text.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first);
}

// Splits request heads (and Content-Length bodies) out of a client's byte stream.
class RequestParser {
public:
    explicit RequestParser(std::function<void(RecordedRequest)> emit) : emit_(std::move(emit)) {}

    // The data is appended to buffer_, then complete requests are taken from its front. Example:
    // "POST /x HTTP/1.1\r\nContent-Length: 5\r\n\r\nab" parses the head, leaves bodyLeft_ at 5 and
    // stores "ab" (3 left). A later Feed("cde") takes the 3 and emits the request.
    void Feed(const char* data, size_t size) {
        // Once it has given up, this connection records nothing more, though PumpRequests still
        // forwards its bytes.
        if (gaveUp_)
            return;
        buffer_.append(data, size);
        for (;;) {
            if (bodyLeft_ > 0) {
                size_t take = std::min(bodyLeft_, buffer_.size());
                if (current_.body.size() < kMaxRecordedBody)
                    current_.body.append(buffer_, 0, take);
                buffer_.erase(0, take);
                bodyLeft_ -= take;
                if (bodyLeft_ > 0)
                    return;
                emit_(std::move(current_));
                current_ = {};
                continue;
            }
            size_t end = buffer_.find("\r\n\r\n");
            if (end == std::string::npos) {
                if (buffer_.size() > kMaxHead)
                    gaveUp_ = true;
                return;
            }
            // The head keeps the CRLF that ends its last header line, so ParseHead finds an end
            // for every line. The erase also drops the blank line.
            std::string head = buffer_.substr(0, end + 2);
            buffer_.erase(0, end + 4);
            if (!ParseHead(head)) {
                gaveUp_ = true;
                return;
            }
            // A request with no body, or with Content-Length 0, is emitted at once. Otherwise the
            // body branch above emits it once bodyLeft_ reaches zero.
            if (bodyLeft_ == 0) {
                emit_(std::move(current_));
                current_ = {};
            }
        }
    }

private:
    // The request line is split at its first and last blanks, so "GET /a b HTTP/1.1" gives the
    // target "/a b". A line with fewer than two blanks fails. Headers are kept in the order sent,
    // with only their leading blanks trimmed.
    bool ParseHead(const std::string& head) {
        current_ = {};
        size_t lineEnd = head.find("\r\n");
        std::string requestLine = head.substr(0, lineEnd);
        size_t firstBlank = requestLine.find(' ');
        size_t lastBlank = requestLine.rfind(' ');
        if (firstBlank == std::string::npos || lastBlank <= firstBlank)
            return false;
        current_.method = requestLine.substr(0, firstBlank);
        current_.target = requestLine.substr(firstBlank + 1, lastBlank - firstBlank - 1);
        bool chunked = false;
        for (size_t start = lineEnd + 2; start < head.size();) {
            size_t stop = head.find("\r\n", start);
            std::string line = head.substr(start, stop - start);
            start = stop + 2;
            size_t colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            std::string name = line.substr(0, colon);
            std::string value = TrimLeft(line.substr(colon + 1));
            if (strcasecmp(name.c_str(), "Content-Length") == 0) {
                // A later Content-Length overwrites an earlier one. A value strtoull cannot read
                // gives 0, so no body is awaited.
                bodyLeft_ = static_cast<size_t>(std::strtoull(value.c_str(), nullptr, 10));
            } else if (strcasecmp(name.c_str(), "Transfer-Encoding") == 0) {
                chunked = true;
            }
            current_.headers.emplace_back(std::move(name), std::move(value));
        }
        // Returning false makes Feed give up, so the chunked body that follows is never parsed as
        // further heads.
        if (chunked) {
            // Chunked request bodies are not recorded; the head still is.
            emit_(std::move(current_));
            current_ = {};
            return false;
        }
        return true;
    }

    std::function<void(RecordedRequest)> emit_;
    std::string buffer_;
    RecordedRequest current_;
    size_t bodyLeft_ = 0;
    bool gaveUp_ = false;
};

// Connects to the local backend. httplib listens with a backlog of 5, so a burst of connections
// (a download engine opening twenty at once) overflows it and the kernel drops SYNs, which it
// would resend only after a second: a connection not made within 100 ms is tried afresh.
int ConnectToBackend(int port) {
    constexpr int kQuickTries = 20;
    const sockaddr_in address = Loopback(port);
    for (int attempt = 0;; ++attempt) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        // Attempts 0 to 18 are non-blocking and each gets 100 ms. The 20th is an ordinary blocking
        // connect that is left to the kernel's own retries.
        const bool last = attempt + 1 >= kQuickTries;
        if (!last)
            fcntl(fd, F_SETFL, O_NONBLOCK);
        int result = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        if (result == 0 && last)
            return fd;
        if (result != 0 && errno == EINPROGRESS) {
            pollfd wait{fd, POLLOUT, 0};
            int error = 0;
            socklen_t length = sizeof error;
            if (poll(&wait, 1, 100) == 1 &&
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
                result = 0;
        }
        if (result == 0) {
            // The non-blocking flag is cleared so that the blocking recv and send used by the
            // relay threads work. This also covers a non-blocking connect that succeeded at once
            // on loopback.
            fcntl(fd, F_SETFL, 0);
            return fd;
        }
        // A refused attempt fails at once, but one still in progress is abandoned after its 100 ms
        // wait.
        close(fd);
        if (last)
            return -1;
    }
}

}  // namespace

RecordingRelay::RecordingRelay(std::string hostName, int listenPort, int backendPort,
                               Recorder recorder, AcceptLimits acceptLimits,
                               std::chrono::milliseconds requestDelay)
    : hostName_(std::move(hostName)),
      backendPort_(backendPort),
      recorder_(std::move(recorder)),
      acceptLimits_(std::move(acceptLimits)),
      requestDelay_(requestDelay) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    int yes = 1;
    // A listen failure leaves listenFd_ at -1, so Ok() is false and no accept thread starts.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address = Loopback(listenPort);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 128) != 0) {
        close(fd);
        return;
    }
    socklen_t length = sizeof address;
    // The port is read back so that Port() gives the real one when listenPort was 0.
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    listenFd_ = fd;
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

RecordingRelay::~RecordingRelay() {
    Stop();
}

void RecordingRelay::Stop() {
    // exchange lets only the first call go on, whether it comes from Stop or the destructor.
    if (stopping_.exchange(true))
        return;
    if (listenFd_ >= 0)
        shutdown(listenFd_, SHUT_RDWR);
    if (acceptThread_.joinable())
        acceptThread_.join();
    if (listenFd_ >= 0)
        close(listenFd_);
    listenFd_ = -1;
    {
        std::lock_guard lock(mutex_);
        // Shutting down each socket wakes the blocked reads in the Serve, Refuse and response
        // threads, so the joins below can return.
        for (Connection& connection : connections_) {
            if (connection.clientFd >= 0)
                shutdown(connection.clientFd, SHUT_RDWR);
            if (connection.backendFd >= 0)
                shutdown(connection.backendFd, SHUT_RDWR);
        }
    }
    // No new connection can appear now; the list is only read by this thread from here on.
    for (Connection& connection : connections_)
        connection.thread.join();
    connections_.clear();
}

void RecordingRelay::AcceptLoop() {
    while (!stopping_) {
        int clientFd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (clientFd < 0) {
            // Other errors end the loop, including the one that Stop's shutdown causes.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        // Threads are joined outside mutex_, so a join does not hold up other connections that
        // need the lock.
        ReapFinished();
        const std::vector<AcceptLimit> limits =
            acceptLimits_ ? acceptLimits_() : std::vector<AcceptLimit>();
        std::lock_guard lock(mutex_);
        // Stop may have begun between accept4 and this lock. Closing here keeps a connection from
        // joining the list after Stop's shutdown pass.
        if (stopping_) {
            close(clientFd);
            return;
        }
        const AcceptLimit* over = OverLimit(limits);
        refusals_ += over ? 1 : 0;
        if (over && over->status == 0) {
            // A reset, not a close: what a server turning connections away at accept sends.
            linger reset{1, 0};
            setsockopt(clientFd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            close(clientFd);
            continue;
        }
        // std::list keeps element addresses fixed, so the reference the thread captures stays
        // valid while other entries are added or spliced away.
        Connection& connection = connections_.emplace_back();
        connection.clientFd = clientFd;
        connection.id = ++accepted_;
        if (over) {
            connection.refusing = true;
            // The limit is copied because `limits` dies at the end of this iteration, and `over`
            // points into it.
            connection.thread =
                std::thread([this, &connection, limit = *over] { Refuse(connection, limit); });
            continue;
        }
        connection.thread = std::thread([this, &connection] { Serve(connection); });
        // The new connection counts toward the peak at once, since its path is still empty and an
        // empty path counts for every cap.
        peakOpen_ = std::max(peakOpen_, CountOpen(std::string()));
    }
}

// A connection whose first request has not arrived (empty path) counts toward every path. With
// open paths "/a", "" and "/b", CountOpen("/a") is 2 and CountOpen("") is 3. Refused and finished
// connections never count.
int RecordingRelay::CountOpen(const std::string& path) const {
    int open = 0;
    for (const Connection& connection : connections_)
        open += !connection.done && !connection.refusing &&
                (path.empty() || connection.path.empty() || connection.path == path);
    return open;
}

// Caps are tried in order and the first one reached wins. A limit of 0 or less disables its cap.
// The returned pointer is only valid while the caller's vector lives.
const AcceptLimit* RecordingRelay::OverLimit(const std::vector<AcceptLimit>& limits) {
    for (const AcceptLimit& limit : limits) {
        if (limit.limit > 0 && CountOpen(limit.path) >= limit.limit)
            return &limit;
    }
    return nullptr;
}

int RecordingRelay::OpenConnections(const std::string& path) {
    std::lock_guard lock(mutex_);
    return CountOpen(path);
}

int RecordingRelay::PeakOpen() {
    std::lock_guard lock(mutex_);
    return peakOpen_;
}

void RecordingRelay::ClearPeak() {
    std::lock_guard lock(mutex_);
    // The peak restarts from the connections open now, not from zero.
    peakOpen_ = CountOpen(std::string());
}

void RecordingRelay::Refuse(Connection& connection, AcceptLimit limit) {
    int clientFd;
    {
        std::lock_guard lock(mutex_);
        clientFd = connection.clientFd;
    }
    // The request is read (and recorded) first: the refusal answers it, as a busy host does.
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxHead) {
        ssize_t n = ReadSome(clientFd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        head.append(buffer, static_cast<size_t>(n));
    }
    // A client that closes before a full head gets no record and no answer.
    if (head.find("\r\n\r\n") != std::string::npos) {
        RequestParser parser([this, &connection](RecordedRequest request) {
            request.host = hostName_;
            request.connection = connection.id;
            recorder_(std::move(request));
        });
        parser.Feed(head.data(), head.size());
        if (requestDelay_.count() > 0 && !stopping_)
            std::this_thread::sleep_for(requestDelay_);
        // 429 gets "Too Many Requests"; every other status gets "Service Unavailable".
        std::string answer = "HTTP/1.1 " + std::to_string(limit.status) +
                             (limit.status == 429 ? " Too Many Requests" : " Service Unavailable") +
                             "\r\nContent-Length: 0\r\nConnection: close\r\n";
        // A negative retryAfterSeconds leaves out the header.
        if (limit.retryAfterSeconds >= 0)
            answer += "Retry-After: " + std::to_string(limit.retryAfterSeconds) + "\r\n";
        answer += "\r\n";
        WriteAll(clientFd, answer.data(), answer.size());
        shutdown(clientFd, SHUT_WR);
        // Waits for the client to close first, as a server that answered and closed sees it.
        while (ReadSome(clientFd, buffer, sizeof buffer) > 0) {
        }
    }
    std::lock_guard lock(mutex_);
    close(connection.clientFd);
    connection.clientFd = -1;
    connection.done = true;
}

void RecordingRelay::ReapFinished() {
    // splice moves list nodes without copying, so each Connection, which holds an atomic and a
    // thread, stays in place. `next` is taken before `it` moves to the other list.
    std::list<Connection> finished;
    {
        std::lock_guard lock(mutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            auto next = std::next(it);
            if (it->done)
                finished.splice(finished.end(), connections_, it);
            it = next;
        }
    }
    for (Connection& connection : finished)
        connection.thread.join();
}

void RecordingRelay::Serve(Connection& connection) {
    // Connecting happens outside mutex_ because it can take about two seconds of retries.
    int backendFd = ConnectToBackend(backendPort_);
    bool connected = backendFd >= 0;
    int clientFd;
    {
        std::lock_guard lock(mutex_);
        connection.backendFd = backendFd;
        clientFd = connection.clientFd;
        // If Stop has begun, its shutdown pass may already be over without seeing this backendFd,
        // so relaying is skipped.
        if (stopping_)
            connected = false;
    }
    if (connected) {
        int yes = 1;
        setsockopt(backendFd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        setsockopt(clientFd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        // Copies backend to client. When the backend closes, shutting down the client makes
        // PumpRequests' recv return, which ends this exchange from both sides.
        std::thread responses([clientFd, backendFd] {
            char buffer[32 * 1024];
            for (;;) {
                ssize_t n = ReadSome(backendFd, buffer, sizeof buffer);
                if (n <= 0 || !WriteAll(clientFd, buffer, static_cast<size_t>(n)))
                    break;
            }
            // The server is done with this connection: so is the client.
            shutdown(clientFd, SHUT_RDWR);
        });
        PumpRequests(connection, clientFd, backendFd);
        responses.join();
    }
    // Both fds are closed and set to -1 under mutex_, so Stop's shutdown pass never touches an fd
    // number already closed here. backendFd is -1 here when the connect failed.
    std::lock_guard lock(mutex_);
    if (connection.backendFd >= 0)
        close(connection.backendFd);
    close(connection.clientFd);
    connection.backendFd = -1;
    connection.clientFd = -1;
    connection.done = true;
}

void RecordingRelay::PumpRequests(Connection& connection, int fromFd, int toFd) {
    RequestParser parser([this, &connection](RecordedRequest request) {
        request.host = hostName_;
        request.connection = connection.id;
        {
            std::lock_guard lock(mutex_);
            // Only the first request sets the path, without its query: "/m/1/?x=2" gives "/m/1/".
            // It is set under mutex_ because CountOpen reads it on the accept thread.
            if (connection.path.empty())
                connection.path = request.target.substr(0, request.target.find('?'));
        }
        recorder_(std::move(request));
    });
    char buffer[32 * 1024];
    for (;;) {
        ssize_t n = ReadSome(fromFd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        // Recorded before it is forwarded, so a request is in the log before it is answered.
        parser.Feed(buffer, static_cast<size_t>(n));
        // The delay comes once per read, not once per request, after recording and before
        // forwarding.
        if (requestDelay_.count() > 0 && !stopping_)
            std::this_thread::sleep_for(requestDelay_);
        if (!WriteAll(toFd, buffer, static_cast<size_t>(n)))
            break;
    }
    // A client that stops sending has gone (HTTP clients do not half-close): so has the answer.
    shutdown(toFd, SHUT_RDWR);
}

}  // namespace djfetch::demo
