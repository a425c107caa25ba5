// What bounds a page fetch over libcurl: a cap on the body, a deadline for the whole exchange
// and a stall time-out counted from the last byte, each against a page server of its own that
// misbehaves on purpose.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "http/curl_request_object.h"
#include "http/web_request.h"

namespace djfetch {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int64_t kCap = static_cast<int64_t>(kMaxResponseBodyBytes);

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One page on 127.0.0.1, its body written piece by piece by the test's producer on the
// server's thread until the producer says stop, the client goes away or the server stops.
class PageServer {
public:
    struct Writer {
        PageServer& server;
        httplib::DataSink& sink;

        bool Write(const std::string& bytes) {
            if (!sink.write(bytes.data(), bytes.size())) {
                return false;
            }
            server.sent_ += static_cast<int64_t>(bytes.size());
            return true;
        }
        // False once the server is stopping: the producer must return then.
        bool Pause(std::chrono::milliseconds time) { return server.Pause(time); }
    };
    // Called again and again; returns false to end the body (or when a write failed).
    using Producer = std::function<bool(Writer&)>;

    // `length` >= 0 announces a Content-Length and serves that many bytes of 'x' instead.
    explicit PageServer(Producer produce, int64_t length = -1) : produce_(std::move(produce)) {
        server_.Get("/page", [this, length](const httplib::Request&, httplib::Response& response) {
            if (length >= 0) {
                response.set_content(std::string(static_cast<size_t>(length), 'x'), "text/html");
                sent_ += length;
                return;
            }
            response.set_chunked_content_provider("text/html",
                                                  [this](size_t, httplib::DataSink& sink) {
                                                      Writer writer{*this, sink};
                                                      if (!produce_(writer)) {
                                                          sink.done();
                                                      }
                                                      return !Stopping();
                                                  });
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    ~PageServer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        server_.stop();
        thread_.join();
    }

    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/page"; }
    int64_t BytesSent() const { return sent_.load(); }

private:
    bool Stopping() {
        std::lock_guard lock(mutex_);
        return stopping_;
    }

    bool Pause(std::chrono::milliseconds time) {
        std::unique_lock lock(mutex_);
        return !wake_.wait_for(lock, time, [this] { return stopping_; });
    }

    Producer produce_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::atomic<int64_t> sent_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
};

// The exchange's outcome as the caller sees it.
struct Outcome {
    ByteString body;
    int status = -1;
    double seconds = 0;
};

Outcome Fetch(const std::string& url, int timeoutSeconds = 0) {
    Outcome outcome;
    WebRequestOptions options;
    options.timeoutSeconds = timeoutSeconds;
    options.statusCode = &outcome.status;
    const auto start = Clock::now();
    outcome.body = WebRequest(url, options);
    outcome.seconds = SecondsSince(start);
    return outcome;
}

TEST(WebRequestLimits, PagesUpToTheCapArriveLargerOnesFail) {
    const struct {
        const char* name;
        int64_t size;
        bool announced;  // Content-Length, else chunked
        bool arrives;
    } cases[] = {
        {"announced, at the cap", kCap, true, true},
        {"announced, one byte more", kCap + 1, true, false},
        {"chunked, at the cap", kCap, false, true},
        {"chunked, one byte more", kCap + 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int64_t left = c.size;
        PageServer server(
            [&left](PageServer::Writer& writer) {
                const int64_t piece = std::min<int64_t>(left, 1 << 20);
                left -= piece;
                return piece > 0 && writer.Write(std::string(static_cast<size_t>(piece), 'x'));
            },
            c.announced ? c.size : -1);
        const Outcome outcome = Fetch(server.Url());
        EXPECT_EQ(static_cast<int64_t>(outcome.body.size()), c.arrives ? c.size : 0);
        EXPECT_EQ(outcome.status, c.arrives ? 200 : 0);
    }
}

// A page that never ends fails once the cap is reached, long before any time-out, and the
// client stops reading there: what the server got rid of is the cap plus the sockets' buffers.
TEST(WebRequestLimits, EndlessPageFailsAtTheCap) {
    const std::string block(64 << 10, 'x');
    PageServer server([&block](PageServer::Writer& writer) { return writer.Write(block); });

    const Outcome outcome = Fetch(server.Url());

    EXPECT_EQ(outcome.body, "");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_LT(outcome.seconds, 15.0) << "ended by a time-out, not by the cap";
    EXPECT_GE(server.BytesSent(), kCap);
    EXPECT_LT(server.BytesSent(), kCap + (int64_t{16} << 20));
}

// A byte every tenth of a second never stalls, so only the deadline for the whole exchange (four
// phases of one second each here) ends it.
TEST(WebRequestLimits, TricklingPageEndsAtTheDeadline) {
    PageServer server([](PageServer::Writer& writer) {
        return writer.Write("x") && writer.Pause(std::chrono::milliseconds(100));
    });

    const Outcome outcome = Fetch(server.Url(), 1);

    EXPECT_EQ(outcome.body, "");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_GE(outcome.seconds, 4.0 - 0.05);
    EXPECT_LT(outcome.seconds, 4.0 + 1.0);
    EXPECT_GT(server.BytesSent(), 10);  // the bytes did move
}

// Half a page, then silence: cut once nothing has moved for the time-out, not seconds later.
TEST(WebRequestLimits, StalledPageIsCutWithinTheTimeoutPlusASecond) {
    PageServer server([](PageServer::Writer& writer) {
        if (writer.server.BytesSent() == 0 && !writer.Write(std::string(1000, 'x'))) {
            return false;
        }
        return writer.Pause(std::chrono::hours(1));  // until the server stops
    });

    const Outcome outcome = Fetch(server.Url(), 2);

    EXPECT_EQ(outcome.body, "");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_GE(outcome.seconds, 2.0 - 0.05);
    EXPECT_LT(outcome.seconds, 2.0 + 1.0);
}

}  // namespace
}  // namespace djfetch
