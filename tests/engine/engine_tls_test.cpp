// https against the demo media host with a certificate from an authority made for the test:
// the engine loads the trusted certificates once and later connections resume the first one's
// TLS session; certificates it must not trust, and proxies that fail, end the job with a
// reason that names them.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/engine_seams.h"
#include "engine_fixture.h"
#include "test_authority.h"

namespace djfetch {
namespace {

using namespace std::chrono_literals;
constexpr int64_t kMiB = 1 << 20;

// A scratch folder of its own for the keys, so the download folder holds only downloads.
class KeyFolder {
public:
    KeyFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tls-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~KeyFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

demo::DemoSite::Options HttpsMedia(const ServerCertificate& certificate) {
    demo::DemoSite::Options options;
    options.mediaCertFile = certificate.certFile.string();
    options.mediaKeyFile = certificate.keyFile.string();
    return options;
}

class EngineTlsTest : public EngineTest {
protected:
    EngineTlsTest() {
        EngineSeams seams;
        seams.storeLoaded = [this](const std::string& caFile) {
            std::lock_guard lock(loadsMutex_);
            loads_.push_back(caFile);
        };
        seams.handshaken = [this](bool resumed) {
            ++handshakes_;
            resumed_ += resumed ? 1 : 0;
        };
        InstallEngine(slot_, std::move(seams));
    }

    std::vector<std::string> Loads() {
        std::lock_guard lock(loadsMutex_);
        return loads_;
    }

    DownloadParams HttpsParams(const demo::DemoSite& site, int64_t size, const std::string& name,
                               int threads) const {
        DownloadParams params =
            Params(site.MediaBaseUrl() + GeneratedPath(size).substr(1), name, threads);
        params.caFile = authority_.CaFile().string();
        return params;
    }

    KeyFolder keys_;
    TestAuthority authority_{keys_.Path()};
    std::mutex loadsMutex_;
    std::vector<std::string> loads_;
    std::atomic<int> handshakes_{0};  // TLS connections of the engine, as its client saw them
    std::atomic<int> resumed_{0};     // ... that resumed a session
};

TEST_F(EngineTlsTest, StoreLoadedOnceAndLaterConnectionsResume) {
    ASSERT_TRUE(authority_.Ok());
    demo::DemoSite site(HttpsMedia(authority_.Issue("good", TestAuthority::Kind::kGood)));
    ASSERT_TRUE(site.Ok());
    ASSERT_EQ(site.MediaBaseUrl().rfind("https://", 0), 0u);
    // Slow enough per connection that all eight open.
    site.SetFault(GeneratedPath(4 * kMiB), Faulty().Throttle(2 * kMiB));
    site.SetFault(GeneratedPath(4 * kMiB + 1), Faulty().Throttle(2 * kMiB));

    ASSERT_TRUE(StartTransfer(slot_, HttpsParams(site, 4 * kMiB, "first.mp4", 8)));
    ASSERT_TRUE(WaitForEnd());
    ASSERT_EQ(GetJobState(slot_), JobState::kComplete) << JobErrorName(GetJobError(slot_));
    EXPECT_TRUE(HoldsGenerated(folder_ / "first.mp4", 4 * kMiB));
    const int firstHandshakes = handshakes_;
    EXPECT_GE(firstHandshakes, 4);
    // The first connection's session is in before the others open, so they resume it. Not
    // every one does: a session libcurl keeps for the host is sometimes no longer offered
    // (OpenSSL drops one whose connection was cut short), and that connection then pays a full
    // handshake.
    const int firstResumed = resumed_;
    EXPECT_GE(firstResumed, 1);
    EXPECT_LT(firstResumed, firstHandshakes);  // the first one cannot
    // The server saw the same handshakes.
    EXPECT_EQ(site.MediaTlsHandshakes(), firstHandshakes);

    // A second job of the engine: no load, and its connections resume the sessions of the
    // engine's earlier ones.
    ASSERT_TRUE(StartTransfer(slot_, HttpsParams(site, 4 * kMiB + 1, "second.mp4", 8)));
    ASSERT_TRUE(WaitForEnd());
    ASSERT_EQ(GetJobState(slot_), JobState::kComplete) << JobErrorName(GetJobError(slot_));
    EXPECT_TRUE(HoldsGenerated(folder_ / "second.mp4", 4 * kMiB + 1));
    const int secondHandshakes = handshakes_ - firstHandshakes;
    const int secondResumed = resumed_ - firstResumed;
    EXPECT_GE(secondHandshakes, 4);
    EXPECT_GE(secondResumed, 1);

    EXPECT_EQ(Loads(), std::vector<std::string>{authority_.CaFile().string()});
}

TEST_F(EngineTlsTest, PlainHttpLoadsNoStore) {
    ASSERT_TRUE(StartTransfer(slot_, Params(GeneratedUrl(kMiB), "plain.mp4", 8)));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(GetJobState(slot_), JobState::kComplete);
    EXPECT_TRUE(Loads().empty());
}

// Verification stays on: a certificate the engine must not trust ends the job at once, with a
// reason that says what is wrong with it, and leaves no file.
TEST_F(EngineTlsTest, CertificatesNotToTrustFailWithTheirReason) {
    ASSERT_TRUE(authority_.Ok());
    const struct {
        const char* name;
        TestAuthority::Kind kind;
        bool systemStore;  // trust the system's store instead of the test authority
        JobError error;
    } cases[] = {
        {"expired", TestAuthority::Kind::kExpired, false, JobError::kCertExpired},
        {"otherhost", TestAuthority::Kind::kOtherHost, false, JobError::kCertWrongHost},
        {"selfsigned", TestAuthority::Kind::kSelfSigned, false, JobError::kCertUntrusted},
        {"unknownca", TestAuthority::Kind::kGood, true, JobError::kCertUntrusted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        demo::DemoSite site(HttpsMedia(authority_.Issue(c.name, c.kind)));
        ASSERT_TRUE(site.Ok());
        DownloadParams params = HttpsParams(site, kMiB, std::string(c.name) + ".mp4", 4);
        if (c.systemStore) {
            params.caFile.clear();
        }
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(StartTransfer(slot_, params));
        ASSERT_TRUE(WaitForEnd());
        EXPECT_EQ(GetJobState(slot_), JobState::kFailed);
        EXPECT_EQ(GetJobError(slot_), c.error) << JobErrorName(GetJobError(slot_));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);  // no round of retries
        // Only the certificate for another host passes the chain check (the host name is checked
        // after the handshake); the others end it.
        EXPECT_LE(site.MediaTlsHandshakes(), c.kind == TestAuthority::Kind::kOtherHost ? 1 : 0);
        EXPECT_TRUE(NoFileLeft());
    }
}

// A proxy that answers every request, a CONNECT included, with `status`: by default 407 and a
// login prompt.
class LoginProxy {
public:
    explicit LoginProxy(int status = 407) : status_(status) {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listen_, 16) != 0 ||
            getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoginProxy() {
        stopping_ = true;
        shutdown(listen_, SHUT_RDWR);
        if (thread_.joinable()) {
            thread_.join();
        }
        close(listen_);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int Requests() const { return requests_; }

private:
    void Serve() {
        while (!stopping_) {
            const int client = accept(listen_, nullptr, nullptr);
            if (client < 0) {
                return;
            }
            std::string head;
            char buffer[4096];
            while (head.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    break;
                }
                head.append(buffer, static_cast<size_t>(n));
            }
            ++requests_;
            const std::string answer =
                status_ == 407
                    ? "HTTP/1.1 407 Proxy Authentication Required\r\n"
                      "Proxy-Authenticate: Basic realm=\"proxy\"\r\nContent-Length: 0\r\n"
                      "Connection: close\r\n\r\n"
                    : "HTTP/1.1 " + std::to_string(status_) +
                          " Refused\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            close(client);
        }
    }

    int status_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

TEST_F(EngineTlsTest, ProxyFailuresAreTheProxys) {
    ASSERT_TRUE(authority_.Ok());
    demo::DemoSite https(HttpsMedia(authority_.Issue("good", TestAuthority::Kind::kGood)));
    ASSERT_TRUE(https.Ok());
    LoginProxy loginProxy;
    LoginProxy refusingProxy(403);
    // A port that was free a moment ago: nobody listens there.
    const std::string deadProxy = [] {
        LoginProxy closed;
        return closed.Url();
    }();
    const struct {
        const char* name;
        bool https;
        std::string proxy;
        JobError error;
        int status = 0;  // the proxy's refusal, none of the server's
    } cases[] = {
        {"http407", false, loginProxy.Url(), JobError::kProxyLogin},
        {"https407", true, loginProxy.Url(), JobError::kProxyLogin},
        {"https403", true, refusingProxy.Url(), JobError::kProxyRefused, 403},
        {"httpDead", false, deadProxy, JobError::kProxyUnreachable},
        {"httpsDead", true, deadProxy, JobError::kProxyUnreachable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DownloadParams params = c.https
                                    ? HttpsParams(https, kMiB, std::string(c.name) + ".mp4", 4)
                                    : Params(GeneratedUrl(kMiB), std::string(c.name) + ".mp4", 4);
        params.proxy = c.proxy;
        ASSERT_TRUE(StartTransfer(slot_, params));
        ASSERT_TRUE(WaitForEnd());
        EXPECT_EQ(GetJobState(slot_), JobState::kFailed);
        EXPECT_EQ(GetJobError(slot_), c.error) << JobErrorName(GetJobError(slot_));
        EXPECT_EQ(GetHttpStatus(slot_), c.status);
        EXPECT_TRUE(NoFileLeft());
    }
    EXPECT_EQ(loginProxy.Requests(), 2);  // a 407 is final: no retry asks again
    EXPECT_EQ(refusingProxy.Requests(), 1);
    EXPECT_EQ(RequestCount(GeneratedPath(kMiB)), 0u);
}

// The proxy variables of the environment, set for one test and put back after it.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const std::vector<std::pair<std::string, std::string>>& values) {
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                 "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
            if (const char* value = std::getenv(name)) {
                saved_.emplace_back(name, value);
            }
            unsetenv(name);
        }
        for (const auto& [name, value] : values) {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~ProxyEnvironment() {
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                 "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
            unsetenv(name);
        }
        for (const auto& [name, value] : saved_) {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }

private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

// The proxy is chosen for the job's own URL: by its scheme, and not for a host no_proxy names.
// A proxy that refuses everything shows whether it was asked.
TEST_F(EngineTlsTest, EnvironmentProxyChosenForTheUrl) {
    ASSERT_TRUE(authority_.Ok());
    demo::DemoSite https(HttpsMedia(authority_.Issue("good", TestAuthority::Kind::kGood)));
    ASSERT_TRUE(https.Ok());
    LoginProxy refusingProxy(403);
    const struct {
        const char* name;
        bool https;
        std::vector<std::pair<std::string, std::string>> environment;
        JobState state;
        JobError error;
    } cases[] = {
        {"httpsProxyForHttps",
         true,
         {{"https_proxy", refusingProxy.Url()}},
         JobState::kFailed,
         JobError::kProxyRefused},
        {"httpsProxyNotForHttp",
         false,
         {{"https_proxy", refusingProxy.Url()}},
         JobState::kComplete,
         JobError::kNone},
        {"noProxyAddress",
         false,
         {{"http_proxy", refusingProxy.Url()}, {"no_proxy", "localhost,127.0.0.0/8"}},
         JobState::kComplete,
         JobError::kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProxyEnvironment environment(c.environment);
        DownloadParams params = c.https
                                    ? HttpsParams(https, kMiB, std::string(c.name) + ".mp4", 4)
                                    : Params(GeneratedUrl(kMiB), std::string(c.name) + ".mp4", 4);
        ASSERT_TRUE(StartTransfer(slot_, params));
        ASSERT_TRUE(WaitForEnd());
        EXPECT_EQ(GetJobState(slot_), c.state);
        EXPECT_EQ(GetJobError(slot_), c.error) << JobErrorName(GetJobError(slot_));
    }
    EXPECT_EQ(refusingProxy.Requests(), 1);
}

}  // namespace
}  // namespace djfetch
