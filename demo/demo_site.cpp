#include "demo_site.h"

#include <httplib.h>
#include <iconv.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>

#include "answer.h"
#include "catalogue.h"
#include "connection_threads.h"
#include "media_samples.h"
#include "recording_relay.h"
#include "site_pages.h"

namespace djfetch::demo {
namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";

// Empty text is rejected, so "m//" is not a play page.
bool IsDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

bool IsValidUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length: below 0x80 one byte, 110xxxxx two, 1110xxxx
        // three, 11110xxx four. Anything else, such as a stray continuation byte, fails.
        size_t length = c < 0x80         ? 1
                        : (c >> 5) == 6  ? 2
                        : (c >> 4) == 14 ? 3
                        : (c >> 3) == 30 ? 4
                                         : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            // Every following byte must have the 10xxxxxx continuation form.
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

// The window asks for media paths in GBK, the player in UTF-8: both name the same file.
std::string GbkToUtf8(const std::string& text) {
    iconv_t converter = iconv_open("UTF-8", "GBK");
    if (converter == reinterpret_cast<iconv_t>(-1))
        return {};
    // A two-byte GBK character becomes at most three UTF-8 bytes and an ASCII byte stays one byte,
    // so twice the input size is enough room.
    std::string out(text.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* outPointer = out.data();
    size_t outLeft = out.size();
    size_t result = iconv(converter, &in, &inLeft, &outPointer, &outLeft);
    iconv_close(converter);
    // On any conversion error the result is empty, so the media lookup then finds no song.
    if (result == static_cast<size_t>(-1))
        return {};
    out.resize(out.size() - outLeft);
    return out;
}

uint64_t Mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The word behind eight bytes of a generated file; version 0 is the first content.
uint64_t GeneratedWord(int64_t index, int version) {
    // One mixed word covers each aligned block of eight bytes. The version shifts the input, so
    // each version is different content of the same size.
    return Mix(static_cast<uint64_t>(index / 8) +
               static_cast<uint64_t>(version) * 0x9E3779B97F4A7C15ull);
}

// An HTTP date a day later per version.
std::string VersionDate(int version) {
    const time_t when = 1704067200 + static_cast<time_t>(version) * 86400;  // 2024-01-01
    tm parts{};
    gmtime_r(&when, &parts);
    char text[64];
    strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

std::shared_ptr<const Resource> GeneratedResource(int64_t size, int64_t named, int version,
                                                  bool withEtag, bool weakEtag) {
    auto resource = std::make_shared<Resource>();
    resource->size = size;
    resource->contentType = "application/octet-stream";
    // Only the version is captured: each byte depends on its absolute offset, so any range reads
    // the same bytes that GeneratedByte gives.
    resource->read = [version](int64_t offset, char* out, size_t n) {
        // Eight bytes per mix: fast enough to feed loopback downloads of gigabytes.
        for (size_t i = 0; i < n;) {
            int64_t index = offset + static_cast<int64_t>(i);
            uint64_t word = GeneratedWord(index, version);
            // Starts mid-word when offset is not a multiple of eight. Offset 5 with n = 10 takes
            // bytes 5 to 7 of block 0, then bytes 0 to 6 of block 1.
            for (int64_t k = index % 8; k < 8 && i < n; ++k, ++i) {
                out[i] = static_cast<char>((word >> (8 * k)) & 0xFF);
            }
        }
    };
    // The ETag names the size from the path and the version, e.g. "1000-0" or W/"1000-0", so a
    // file grown by sizeChangeAfter keeps its old validator.
    if (withEtag)
        resource->etag = std::string(weakEtag ? "W/" : "") + "\"" + std::to_string(named) + "-" +
                         std::to_string(version) + "\"";
    // Last-Modified moves one day per version, and is set even when the ETag is left out.
    resource->lastModified = VersionDate(version);
    return resource;
}

}  // namespace

uint8_t GeneratedByte(int64_t index, int version) {
    // Takes byte index % 8 of the word, lowest byte first, as the read lambda does.
    return static_cast<uint8_t>((GeneratedWord(index, version) >> (8 * (index % 8))) & 0xFF);
}

class DemoSite::Impl {
public:
    explicit Impl(Options options) : options_(options) {
        // The site host starts first. If it fails, the media host still starts, but Ok() stays
        // false.
        site_ = StartHost("site", options.sitePort, siteServer_, siteThread_,
                          [this](const httplib::Request& request, httplib::Response& response) {
                              ServeSite(request, response);
                          });
        if (!options.mediaCertFile.empty()) {
            auto tls = std::make_unique<httplib::SSLServer>(options.mediaCertFile.c_str(),
                                                            options.mediaKeyFile.c_str());
            // With an unusable certificate, the constructor returns before starting the media
            // host, so media_ stays null and Ok() is false.
            if (!tls->is_valid())
                return;
            mediaTls_ = tls->ssl_context();
            mediaServer_ = std::move(tls);
        }
        // mediaServer_ is the SSLServer when TLS was set up, otherwise the plain server created at
        // its declaration.
        media_ = StartHost("media", options.mediaPort, *mediaServer_, mediaThread_,
                           [this](const httplib::Request& request, httplib::Response& response) {
                               ServeMedia(request, response);
                           });
    }

    ~Impl() {
        // The stopper passed to every Answer is stopped first, so answers waiting on it end before
        // the relays and servers shut down.
        stopper_.Stop();
        if (site_)
            site_->Stop();
        if (media_)
            media_->Stop();
        siteServer_.stop();
        mediaServer_->stop();
        if (siteThread_.joinable())
            siteThread_.join();
        if (mediaThread_.joinable())
            mediaThread_.join();
    }

    // Both relays must exist and report Ok; otherwise both ports read 0.
    bool Ok() const { return site_ && site_->Ok() && media_ && media_->Ok(); }
    int SitePort() const { return Ok() ? site_->Port() : 0; }
    int MediaPort() const { return Ok() ? media_->Port() : 0; }
    bool MediaHttps() const { return mediaTls_ != nullptr; }

    int64_t MediaTlsHandshakes() const {
        // A counter of the server's context, kept by OpenSSL across its connection threads.
        return mediaTls_ ? SSL_CTX_sess_accept_good(mediaTls_) : 0;
    }

    void SetPage(const std::string& path, std::string body) {
        std::lock_guard lock(mutex_);
        // Stored under the path without its leading '/', replacing any earlier page. SitePage
        // checks this map before any generated page, so a test can override one.
        pages_[path] = TextResource(std::move(body), kHtml);
    }

    FaultBook& Faults() { return faults_; }
    int PeakFilesServed() const { return servedFiles_.Peak(); }
    int OpenMediaConnections(const std::string& path) const {
        return media_ ? media_->OpenConnections(path) : 0;
    }

    std::vector<RecordedRequest> Requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    void ClearRequests() {
        std::lock_guard lock(mutex_);
        requests_.clear();
    }

private:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    std::unique_ptr<RecordingRelay> StartHost(const std::string& name, int port,
                                              httplib::Server& server, std::thread& thread,
                                              Handler handler) {
        // One thread per connection, so hanging or throttled answers never hold back other
        // requests.
        server.new_task_queue = [] { return new ConnectionThreads(); };
        server.set_keep_alive_timeout(2);
        server.Get(".*", handler);
        server.Post(".*", handler);
        // The server listens on an ephemeral port. Clients reach the relay on `port`, which
        // forwards to it.
        int backendPort = server.bind_to_any_port("127.0.0.1");
        if (backendPort <= 0)
            return nullptr;
        thread = std::thread([&server] { server.listen_after_bind(); });
        // stop() before the loop runs would be lost and the join would never return.
        while (!server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The relay appends each recorded request to requests_ under mutex_ and asks faults_ for
        // its accept limits.
        return std::make_unique<RecordingRelay>(
            name, port, backendPort,
            [this](RecordedRequest request) {
                std::lock_guard lock(mutex_);
                requests_.push_back(std::move(request));
            },
            [this] { return faults_.AcceptLimits(); });
    }

    // A request in absolute form came to us as a proxy: say so, with what was asked for.
    bool ServeProxied(const httplib::Request& request, httplib::Response& response) {
        // Only absolute-form targets count. Their fault is looked up by the whole target, as
        // SetFault describes.
        if (request.target.rfind("http://", 0) != 0 && request.target.rfind("https://", 0) != 0) {
            return false;
        }
        Answer(request, response, TextResource("proxied " + request.target + "\n", kHtml),
               faults_.Take(request.target), stopper_, 0);
        return true;
    }

    void ServeSite(const httplib::Request& request, httplib::Response& response) {
        if (ServeProxied(request, response))
            return;
        // The fault is taken before the page is looked up, so it applies even to a path that has
        // no page.
        ActiveFault active = faults_.Take(request.path);
        std::shared_ptr<const Resource> page;
        if (!request.path.empty() && request.path[0] == '/')
            page = SitePage(request.path.substr(1));
        Answer(request, response, std::move(page), active, stopper_, 0);
    }

    std::shared_ptr<const Resource> SitePage(const std::string& path) {
        {
            std::lock_guard lock(mutex_);
            auto it = pages_.find(path);
            if (it != pages_.end())
                return it->second;
        }
        // The empty path is the home page, unless SetPage replaced it.
        if (path.empty())
            return TextResource(HomePage(), kHtml);
        const auto& paths = CategoryPaths();
        for (size_t i = 0; i < paths.size(); ++i) {
            if (path == paths[i])
                return TextResource(CategoryPage(static_cast<int>(i)), kHtml);
        }
        // Play pages have the form m/<id>/, so "m/102004/" gives id "102004". The size check keeps
        // at least one character between the slashes.
        if (path.size() > 3 && path.rfind("m/", 0) == 0 && path.back() == '/') {
            std::string id = path.substr(2, path.size() - 3);
            // At most 11 digits keeps stoll within int64_t. An empty PlayPage result falls through
            // to null.
            if (IsDigits(id) && id.size() < 12) {
                std::string page = PlayPage(std::stoll(id));
                if (!page.empty())
                    return TextResource(std::move(page), kHtml);
            }
        }
        return nullptr;
    }

    void ServeMedia(const httplib::Request& request, httplib::Response& response) {
        if (ServeProxied(request, response))
            return;
        ActiveFault active = faults_.Take(request.path);
        // Marks the file as being served, for PeakFilesServed.
        active.visit = servedFiles_.Enter(request.path);
        // The throttle option applies to every media answer.
        Answer(request, response, MediaFile(request.path, active), active, stopper_,
               options_.throttleBytesPerSecond);
    }

    std::shared_ptr<const Resource> MediaFile(const std::string& target,
                                              const ActiveFault& active) {
        const std::string prefix = "/djmusic/";
        if (target.rfind(prefix, 0) != 0)
            return nullptr;
        std::string path = target.substr(prefix.size());
        const std::string genPrefix = "gen/";
        if (path.rfind(genPrefix, 0) == 0 && path.size() > 8 &&
            path.compare(path.size() - 4, 4, ".bin") == 0) {
            // "gen/<size>.bin", or with a label: "gen/<label> <size>.bin".
            std::string digits = path.substr(4, path.size() - 8);
            // Keeps what follows the last space. With no space, npos + 1 is 0 and the whole text
            // stays, so "gen/demo 1000.bin" and "gen/1000.bin" both give 1000.
            digits = digits.substr(digits.find_last_of(' ') + 1);
            // At most 15 digits keeps stoll within int64_t. An empty or non-digit size serves
            // nothing.
            if (!IsDigits(digits) || digits.size() > 15)
                return nullptr;
            int64_t size = std::stoll(digits);
            const Fault& fault = active.fault;
            // A size change alone keeps the validator: a server that gets its own file wrong.
            const int64_t named = size;
            // Requests numbered past sizeChangeAfter see one byte more, while `named` keeps the
            // ETag unchanged.
            if (fault.sizeChangeAfter >= 0 && active.requestNumber > fault.sizeChangeAfter)
                ++size;
            int64_t version = 0;
            if (fault.versionEvery > 0) {
                // With versionEvery 2, requests 1 and 2 get version 0 and requests 3 and 4 get
                // version 1. The max with 1 keeps request number 0 at version 0.
                version = (std::max<int64_t>(active.requestNumber, 1) - 1) / fault.versionEvery;
                if (fault.lastVersion >= 0)
                    version = std::min<int64_t>(version, fault.lastVersion);
            }
            // With weakEtagRequests 2, requests 1 and 2 see W/ and later ones see the strong ETag.
            const bool weak = active.requestNumber <= fault.weakEtagRequests;
            return GeneratedResource(size, named, static_cast<int>(version), !fault.noEtag, weak);
        }
        if (path.size() <= 4 || path.compare(path.size() - 4, 4, ".mp4") != 0)
            return nullptr;
        path.resize(path.size() - 4);
        // A path that is not valid UTF-8 is taken as GBK, so both encodings of a song's path reach
        // the same file.
        if (!IsValidUtf8(path))
            path = GbkToUtf8(path);
        std::optional<int64_t> song = media_index_.SongOfPath(path);
        const auto& samples = MediaSamples();
        if (!song || samples.empty())
            return nullptr;
        // Each song maps to one sample by its ID modulo the sample count, so it always gets the
        // same bytes.
        std::string_view sample = samples[static_cast<size_t>(*song) % samples.size()];
        auto resource = std::make_shared<Resource>();
        resource->size = static_cast<int64_t>(sample.size());
        resource->contentType = "video/mp4";
        resource->read = [sample](int64_t offset, char* out, size_t n) {
            sample.copy(out, n, static_cast<size_t>(offset));
        };
        return resource;
    }

    Options options_;
    Stopper stopper_;
    FaultBook faults_;
    ServedFiles servedFiles_;
    // Built with Impl, before the constructor body starts any host, so every catalogue path is
    // indexed before the first request.
    MediaIndex media_index_;
    mutable std::mutex mutex_;  // guards pages_ and requests_
    std::map<std::string, std::shared_ptr<const Resource>> pages_;
    std::vector<RecordedRequest> requests_;
    httplib::Server siteServer_;
    std::unique_ptr<httplib::Server> mediaServer_ = std::make_unique<httplib::Server>();
    SSL_CTX* mediaTls_ = nullptr;  // the https media host's context, owned by its server
    std::thread siteThread_;
    std::thread mediaThread_;
    // Declared last, the relays are destroyed before the things their callbacks touch: requests_,
    // mutex_ and faults_.
    std::unique_ptr<RecordingRelay> site_;
    std::unique_ptr<RecordingRelay> media_;
};

DemoSite::DemoSite(Options options) : impl_(std::make_unique<Impl>(options)) {}
DemoSite::DemoSite() : DemoSite(Options{}) {}
DemoSite::~DemoSite() = default;

bool DemoSite::Ok() const {
    return impl_->Ok();
}
int DemoSite::SitePort() const {
    return impl_->SitePort();
}
int DemoSite::MediaPort() const {
    return impl_->MediaPort();
}

std::string DemoSite::SiteBaseUrl() const {
    // Empty when either host failed to start.
    return Ok() ? "http://127.0.0.1:" + std::to_string(SitePort()) + "/" : std::string();
}

std::string DemoSite::MediaBaseUrl() const {
    // The scheme is https only when a TLS context was taken, which happens only with a valid
    // certificate.
    const char* scheme = impl_->MediaHttps() ? "https" : "http";
    return Ok() ? std::string(scheme) + "://127.0.0.1:" + std::to_string(MediaPort()) + "/"
                : std::string();
}

int64_t DemoSite::MediaTlsHandshakes() const {
    return impl_->MediaTlsHandshakes();
}

void DemoSite::SetPage(const std::string& path, std::string utf8Body) {
    impl_->SetPage(path, std::move(utf8Body));
}

void DemoSite::SetFault(const std::string& path, Fault fault) {
    // Keyed by the path with its leading '/', or by a proxied request's whole target.
    impl_->Faults().Set(path, std::move(fault));
}

void DemoSite::ClearFaults() {
    impl_->Faults().Clear();
}

std::vector<RecordedRequest> DemoSite::Requests() const {
    return impl_->Requests();
}

int DemoSite::OpenMediaConnections(const std::string& path) const {
    return impl_->OpenMediaConnections(path);
}

int DemoSite::PeakFilesServed() const {
    return impl_->PeakFilesServed();
}

void DemoSite::ClearRequests() {
    impl_->ClearRequests();
}

}  // namespace djfetch::demo
