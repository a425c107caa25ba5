#pragma once
// The loopback demo site: the category and play pages and the media host, served on 127.0.0.1
// from threads of its own. Tests start one per fixture (ports 0) and inject faults per path;
// the program djfetch-demo-site serves it on fixed ports for the window. Pages are UTF-8.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace djfetch::demo {

struct RecordedRequest {
    std::string host;    // "site" or "media"
    std::string method;  // as sent
    std::string target;  // as sent: origin form, or absolute form when used as a proxy
    std::vector<std::pair<std::string, std::string>> headers;  // as sent, in order
    std::string body;                                          // the request body, if any
    int64_t connection = 0;  // the TCP connection it came on, numbered from 1 per host
};

// A latch a test opens once it has looked: answers held at it wait until then (or until the
// site stops).
class Gate {
public:
    void Open();
    // Waits up to `limit` for the gate; true once it is open.
    bool WaitFor(std::chrono::milliseconds limit);

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// How many whole bodies answering a ranged request were being read at once, at most: a body
// counts once it has sent `readPast` bytes (a client that drops it closes long before at a
// throttled rate) until it ends.
struct WholeBodyCount {
    int64_t readPast = 256 << 10;
    std::atomic<int> now{0};
    std::atomic<int> peak{0};
};

// A host's cap on the connections it keeps open for a client, counted as TCP connections:
// idle kept-alive ones count as much as busy ones.
struct AcceptLimit {
    std::string path;  // connections that carried a request for it (or none yet); empty: all
    int limit = 0;
    // What a connection past the cap meets: a reset as it is accepted (0), or this status to
    // its request, with Retry-After when `retryAfterSeconds` is 0 or more, and a close.
    int status = 0;
    int retryAfterSeconds = -1;
};

// What a path does instead of (or on top of) its normal answer. The failing parts (status,
// delayMs, hang, dropAfterBytes, ignoreRange, wrongContentRange, silentAfterBytes,
// extraBodyBytes, unannouncedLength) apply to the first `dropTimes` requests of the path (every
// request when -1); the others apply to every request.
struct Fault {
    int status = 0;               // answer with this status and a small body instead
    int delayMs = 0;              // wait this long before sending the headers
    bool hang = false;            // never answer (until the site stops)
    int64_t dropAfterBytes = -1;  // close the connection after this many body bytes
    int dropTimes = -1;           // how many requests the failing parts apply to (-1 = all)
    // 200 with the whole body although a range was asked for; with dropTimes -1 (never a
    // range) the answers do not say Accept-Ranges either.
    bool ignoreRange = false;
    bool wrongContentRange = false;  // 206 whose Content-Range names another range than asked
    int64_t sizeChangeAfter = -1;    // after this many requests the resource grows by one byte
    std::string redirectTo;          // answer 302 to this location (chains and loops: one each)
    std::vector<std::string> setCookies;  // extra Set-Cookie header values, in order
    std::vector<std::pair<std::string, std::string>> headers;  // extra response headers
    int64_t throttleBytesPerSecond = 0;                        // body rate cap per response
    int64_t silentAfterBytes = -1;   // send the headers and this many body bytes, then nothing
    int64_t extraBodyBytes = 0;      // a 206 body runs this many filler bytes past its range
    bool unannouncedLength = false;  // no Content-Length: the body ends when the connection closes
    int64_t holdAfterBytes = -1;     // send this many body bytes, then wait for `gate`
    std::shared_ptr<Gate> gate;      // for holdAfterBytes
    // Applied to every request, not only the failing ones:
    int maxConcurrent = 0;    // at most this many answers to the path at once; 0 = no limit
    int overLimitStatus = 0;  // answer to a request past the limit; 0: its head, then a close
    // At most this many answers to the path at once; a request past it waits, unanswered, until
    // one of them ends (a server that queues connections instead of refusing them). 0 = none.
    int queueLimit = 0;
    // The first request for a range that ends at the last byte (and starts past byte 0) sends
    // this many body bytes, then stays open and silent.
    int64_t tailSilentAfterBytes = -1;
    // While connections carry requests for the path (or have not sent one yet), the host keeps
    // at most this many open; one more is reset as it is accepted, before its request is read.
    // 0 = no limit.
    int acceptLimit = 0;
    // A connection past acceptLimit has its request answered with this status (and closed)
    // instead of a reset; with Retry-After when retryAfterSeconds is 0 or more.
    int acceptLimitStatus = 0;
    int retryAfterSeconds = -1;
    int ignoreRangeEvery = 0;  // every n-th request ignores Range (200, whole body); 0 = none
    // Generated files: the content changes to another of the same size (with its own ETag and
    // Last-Modified) after every `versionEvery` requests, up to version `lastVersion` (-1: no
    // end). 0 = never changes.
    int64_t versionEvery = 0;
    int lastVersion = -1;
    bool noEtag = false;  // generated files carry Last-Modified only
    // The first this many requests see the ETag marked weak (W/"..."), later ones the same
    // ETag strong: a server that calls a file under a second old weak.
    int64_t weakEtagRequests = 0;
    bool ignoreIfRange = false;  // ranges of the current version whatever If-Range names
    // Ranges that start at or past this byte are answered 416, as if outside the file. -1: none.
    int64_t refuseRangesFrom = -1;
    // Ranges that start past byte 0 are answered with another range of the same length.
    bool wrongLaterRanges = false;
    // Requests after the first this many ignore Range (200, whole body). -1 = none.
    int64_t ignoreRangeAfter = -1;
    std::shared_ptr<WholeBodyCount> wholeBodies;  // counts the whole bodies read, when set
    // A cache cold for some parts of the file: a request whose range starts in a block of
    // `coldBlockBytes` numbered one less than a multiple of `coldEvery` (with 4: the 4th, 8th,
    // ... block) waits `coldDelayMs` before its head. 0 = none.
    int64_t coldBlockBytes = 0;
    int coldEvery = 0;
    int coldDelayMs = 0;
};

class DemoSite {
public:
    struct Options {
        int sitePort = 0;                    // 0: any free port
        int mediaPort = 0;                   // 0: any free port
        int64_t throttleBytesPerSecond = 0;  // media body rate cap per connection; 0 = none
        // PEM files of a certificate and its key: the media host then serves https (its
        // requests pass the recording relay encrypted, so Requests() holds none of them).
        std::string mediaCertFile = {};
        std::string mediaKeyFile = {};
    };

    // Serves both hosts on 127.0.0.1 until destroyed. When a port cannot be bound, Ok() is
    // false and the base URLs are empty.
    explicit DemoSite(Options options);
    DemoSite();
    ~DemoSite();  // stops both hosts (hanging answers included) and joins their threads
    DemoSite(const DemoSite&) = delete;
    DemoSite& operator=(const DemoSite&) = delete;

    bool Ok() const;
    std::string SiteBaseUrl() const;   // "http://127.0.0.1:<port>/"
    std::string MediaBaseUrl() const;  // "http://127.0.0.1:<port>/", or https
    // TLS handshakes the https media host completed; 0 when it serves plain http.
    int64_t MediaTlsHandshakes() const;
    int SitePort() const;
    int MediaPort() const;

    // Adds or replaces a site page; `path` has no leading '/', e.g. "m/5/". Served as UTF-8 HTML.
    void SetPage(const std::string& path, std::string utf8Body);
    // `path` with its leading '/', on either host (a proxied request: its absolute target).
    void SetFault(const std::string& path, Fault fault);
    void ClearFaults();

    std::vector<RecordedRequest> Requests() const;  // both hosts, in arrival order
    void ClearRequests();

    // The most media files the site has served at once: a file counts while an answer to its
    // path runs, until the answer hands out its last body byte.
    int PeakFilesServed() const;

    // Connections open now to the media host that a cap for `path` counts (Fault::acceptLimit):
    // those that carried a request for it or none yet, idle kept-alive ones included.
    int OpenMediaConnections(const std::string& path) const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// Byte `index` of every generated media file <media base>djmusic/gen/<size>.bin, in its first
// version (0) or a later one (see Fault::versionEvery).
uint8_t GeneratedByte(int64_t index, int version = 0);

// The media path (the text between the play page's markers, UTF-8) of the demo catalogue's
// song `id`, empty when the catalogue has no such song. Its media file is
// <media base>djmusic/<path>.mp4.
std::string MediaPathOfSong(int64_t id);

// The ten category list-page paths, in combo-box order ("myxc/", "xc/", ...).
const std::vector<std::string>& CategoryPaths();

// The tracks a category page lists, in page order: song ID and UTF-8 name.
struct DemoTrack {
    int64_t id = 0;
    std::string name;
};
std::vector<DemoTrack> CategoryTracks(int categoryIndex);

}  // namespace djfetch::demo
