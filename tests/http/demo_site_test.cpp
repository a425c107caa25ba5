// The demo site as a test fixture: its pages have the shape the window parses, its media host
// honours ranges, and each injected fault does what it says.

#include "demo_site.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "http/header_cookie.h"
#include "http/web_request.h"
#include "text/charset.h"
#include "text/text_primitives.h"

namespace djfetch {
namespace {

using demo::DemoSite;
using demo::Fault;
using Clock = std::chrono::steady_clock;

// Status starts at -1, so a status that WebRequest never wrote stands out.
struct Exchange {
    ByteString body;
    int status = -1;
    Text headers;
};

Exchange Fetch(const Text& url, const Text& extraHeaders = {}, int method = 0) {
    Exchange exchange;
    WebRequestOptions options;
    options.method = method;
    options.extraHeaders = extraHeaders;
    options.statusCode = &exchange.status;
    options.responseHeaders = &exchange.headers;
    exchange.body = WebRequest(url, options);
    return exchange;
}

// The first header line with exactly this name wins; an empty string means the header is absent,
// which the range cases expect.
std::string Header(const Exchange& exchange, const std::string& name) {
    for (const Text& line : Split(exchange.headers, "\r\n")) {
        if (HeaderName(line) == name)
            return HeaderValue(line);
    }
    return {};
}

// The site's bytes at positions from to from+count-1: Generated(990, 10) covers 990 to 999.
std::string Generated(int64_t from, int64_t count) {
    std::string bytes;
    for (int64_t i = from; i < from + count; ++i)
        bytes += static_cast<char>(demo::GeneratedByte(i));
    return bytes;
}

// Sends `request` to 127.0.0.1:`port` and returns what arrives within `wait`, whether or not
// the answer is complete.
std::string ReadFor(int port, const std::string& request, std::chrono::milliseconds wait) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return {};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string received;
    // A short send counts as failure; MSG_NOSIGNAL turns a closed peer into an error return
    // instead of SIGPIPE.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
        const auto deadline = Clock::now() + wait;
        for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
            pollfd ready{fd, POLLIN, 0};
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
            // The +1 ms keeps poll from spinning with a zero timeout: 0.4 ms left truncates to 0,
            // and becomes 1. A timeout loops back to the deadline check.
            if (::poll(&ready, 1, static_cast<int>(left) + 1) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            // Zero means the server closed, so whatever came so far is the answer.
            if (n <= 0)
                break;
            received.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return received;
}

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Each test gets its own fresh site; SetUp stops the test if the site failed to start.
class DemoSiteTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(site.Ok()); }
    Text Media(const std::string& path) const { return site.MediaBaseUrl() + path; }
    DemoSite site;
};

TEST_F(DemoSiteTest, CategoryPagesListEveryTrackInTableCells) {
    // The window's track-link pattern, applied line by line as it does.
    const std::regex link(R"re(<td><a href="(.*?)" id="(.*?)" target="play">(.*?)</a>)re",
                          std::regex::icase);
    const auto& paths = demo::CategoryPaths();
    ASSERT_EQ(paths.size(), 10u);
    size_t largest = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        Exchange page = Fetch(site.SiteBaseUrl() + paths[i]);
        ASSERT_EQ(page.status, 200) << paths[i];
        std::vector<std::string> hrefs;
        std::vector<std::string> names;
        // Matching line by line, as the window does, means a link split across lines would not
        // count.
        std::istringstream lines(page.body);
        for (std::string line; std::getline(lines, line);) {
            for (std::sregex_iterator it(line.begin(), line.end(), link), end; it != end; ++it) {
                hrefs.push_back((*it)[1]);
                names.push_back((*it)[3]);
            }
        }
        // The parsed count must equal the site's track list, the first href must be relative
        // ("m/<id>/"), and the last name must match.
        const auto tracks = demo::CategoryTracks(static_cast<int>(i));
        ASSERT_EQ(hrefs.size(), tracks.size()) << paths[i];
        EXPECT_EQ(hrefs.front(), "m/" + std::to_string(tracks.front().id) + "/");
        EXPECT_EQ(names.back(), tracks.back().name);
        largest = std::max(largest, tracks.size());
    }
    // At least one category must be large, with 1000 tracks or more.
    EXPECT_GE(largest, 1000u);
}

TEST_F(DemoSiteTest, PlayPagesNameTheirMediaFileThatTheMediaHostServes) {
    // 116717 has a plain path; the first song whose path has Chinese folders comes too.
    std::vector<int64_t> songs = {116717};
    for (const demo::DemoTrack& track : demo::CategoryTracks(2)) {
        // The first track in category 2 whose path holds byte 0xE4 is taken as the one with
        // Chinese folders; the break keeps just that one.
        if (demo::MediaPathOfSong(track.id).find('\xE4') != std::string::npos) {
            songs.push_back(track.id);
            break;
        }
    }
    // Fails if category 2 has no such track.
    ASSERT_EQ(songs.size(), 2u);
    for (int64_t id : songs) {
        Exchange page = Fetch(site.SiteBaseUrl() + "m/" + std::to_string(id) + "/");
        // The media path sits between these two markers in the play page's script.
        const std::string path = TextBetween(page.body, "', file: '", "', good:");
        EXPECT_EQ(path, demo::MediaPathOfSong(id));
        // The window asks in GBK; a player may ask in UTF-8. Both name the same real MP4.
        Exchange gbk = Fetch(Media("djmusic/" + Utf8ToGbk(path) + ".mp4"));
        Exchange utf8 = Fetch(Media("djmusic/" + path + ".mp4"));
        EXPECT_EQ(gbk.status, 200) << id;
        ASSERT_GT(gbk.body.size(), 8u) << id;
        // An MP4 begins with a 4-byte box size and then the type "ftyp".
        EXPECT_EQ(gbk.body.substr(4, 4), "ftyp");
        EXPECT_EQ(utf8.body, gbk.body);
    }
    // An empty name and an unknown song both give 404.
    EXPECT_EQ(Fetch(Media("djmusic/.mp4")).status, 404);
    EXPECT_EQ(Fetch(site.SiteBaseUrl() + "m/1/").status, 404);
}

TEST_F(DemoSiteTest, GeneratedMediaHonoursRanges) {
    const struct {
        const char* range;  // empty: no Range header
        int status;
        const char* contentRange;
        int64_t first;
        int64_t count;
    } cases[] = {
        {"", 200, "", 0, 1000},
        {"bytes=0-9", 206, "bytes 0-9/1000", 0, 10},
        {"bytes=990-", 206, "bytes 990-999/1000", 990, 10},
        {"bytes=-5", 206, "bytes 995-999/1000", 995, 5},
        {"bytes=995-2000", 206, "bytes 995-999/1000", 995, 5},
        {"bytes=1000-", 416, "bytes */1000", 0, 0},
    };
    for (const auto& c : cases) {
        Exchange answer = Fetch(Media("djmusic/gen/1000.bin"),
                                *c.range ? std::string("Range: ") + c.range : std::string());
        EXPECT_EQ(answer.status, c.status) << c.range;
        EXPECT_EQ(Header(answer, "Content-Range"), c.contentRange) << c.range;
        EXPECT_EQ(answer.body, Generated(c.first, c.count)) << c.range;
    }
    // A size past 2^32 must come back whole in Content-Length; with method 2, only the headers are
    // checked.
    Exchange head = Fetch(Media("djmusic/gen/5000000000.bin"), {}, 2);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(Header(head, "Content-Length"), "5000000000");
    EXPECT_EQ(Header(head, "Accept-Ranges"), "bytes");
}

TEST_F(DemoSiteTest, RangeFaultsBendTheAnswer) {
    Fault ignore;
    ignore.ignoreRange = true;
    site.SetFault("/djmusic/gen/300.bin", ignore);
    // ignoreRange answers 200 with all 300 bytes even though a range was asked for.
    Exchange whole = Fetch(Media("djmusic/gen/300.bin"), "Range: bytes=100-199");
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, Generated(0, 300));

    Fault wrong;
    wrong.wrongContentRange = true;
    site.SetFault("/djmusic/gen/400.bin", wrong);
    // wrongContentRange keeps status 206 and the 100 bytes asked for, but labels them with some
    // other range.
    Exchange shifted = Fetch(Media("djmusic/gen/400.bin"), "Range: bytes=100-199");
    EXPECT_EQ(shifted.status, 206);
    EXPECT_NE(Header(shifted, "Content-Range"), "bytes 100-199/400");
    EXPECT_EQ(shifted.body.size(), 100u);

    Fault grows;
    // sizeChangeAfter = 1 makes the file one byte longer after its first answer: 500 bytes, then
    // 501.
    grows.sizeChangeAfter = 1;
    site.SetFault("/djmusic/gen/500.bin", grows);
    EXPECT_EQ(Fetch(Media("djmusic/gen/500.bin")).body, Generated(0, 500));
    EXPECT_EQ(Fetch(Media("djmusic/gen/500.bin")).body, Generated(0, 501));
}

TEST_F(DemoSiteTest, ExtraBytesRunPastTheRangeAskedFor) {
    // Filler bytes follow the range asked for, and Content-Length counts them: 100 + 3 = 103.
    const std::string filler(3, '\xEE');
    Fault extra;
    extra.extraBodyBytes = 3;
    site.SetFault("/djmusic/gen/600.bin", extra);
    Exchange longer = Fetch(Media("djmusic/gen/600.bin"), "Range: bytes=100-199");
    EXPECT_EQ(longer.status, 206);
    EXPECT_EQ(Header(longer, "Content-Range"), "bytes 100-199/600");
    EXPECT_EQ(Header(longer, "Content-Length"), "103");
    EXPECT_EQ(longer.body, Generated(100, 100) + filler);
    EXPECT_EQ(Fetch(Media("djmusic/gen/600.bin")).body, Generated(0, 600)) << "only ranges";

    // The same fault, now with no Content-Length and dropTimes 1, so only the first answer carries
    // the extra bytes; the second answers exactly 10.
    extra.unannouncedLength = true;
    extra.dropTimes = 1;
    site.SetFault("/djmusic/gen/700.bin", extra);
    Exchange unannounced = Fetch(Media("djmusic/gen/700.bin"), "Range: bytes=690-");
    EXPECT_EQ(unannounced.status, 206);
    EXPECT_EQ(Header(unannounced, "Content-Range"), "bytes 690-699/700");
    EXPECT_EQ(Header(unannounced, "Content-Length"), "");
    EXPECT_EQ(unannounced.body, Generated(690, 10) + filler);
    Exchange healed = Fetch(Media("djmusic/gen/700.bin"), "Range: bytes=690-");
    EXPECT_EQ(Header(healed, "Content-Length"), "10");
    EXPECT_EQ(healed.body, Generated(690, 10));
}

// The answer sends its headers and 10 body bytes, then nothing; ReadFor keeps what arrived within
// 800 ms.
TEST_F(DemoSiteTest, SilenceFollowsTheHeadersAndFirstBytes) {
    Fault silent;
    silent.silentAfterBytes = 10;
    silent.dropTimes = 1;
    site.SetFault("/djmusic/gen/1000.bin", silent);
    // A raw client: libcurl would wait for the rest, and the point is what came before it.
    const std::string seen =
        ReadFor(site.MediaPort(), "GET /djmusic/gen/1000.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
                std::chrono::milliseconds(800));
    const size_t headEnd = seen.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos) << seen;
    // rfind with position 0 checks only the prefix.
    EXPECT_EQ(seen.rfind("HTTP/1.1 200", 0), 0u) << seen;
    EXPECT_NE(seen.find("Content-Length: 1000\r\n"), std::string::npos) << seen;
    EXPECT_EQ(seen.substr(headEnd + 4), Generated(0, 10));
    EXPECT_EQ(Fetch(Media("djmusic/gen/1000.bin")).body, Generated(0, 1000)) << "once only";
}

TEST_F(DemoSiteTest, FailingPartsApplyToTheFirstRequestsOnly) {
    Fault flaky;
    flaky.status = 503;
    // dropTimes 2 makes the first two requests answer 503 and the third answer normally.
    flaky.dropTimes = 2;
    site.SetFault("/djmusic/gen/50.bin", flaky);
    EXPECT_EQ(Fetch(Media("djmusic/gen/50.bin")).status, 503);
    EXPECT_EQ(Fetch(Media("djmusic/gen/50.bin")).status, 503);
    EXPECT_EQ(Fetch(Media("djmusic/gen/50.bin")).status, 200);

    Fault drop;
    drop.dropAfterBytes = 10;
    drop.dropTimes = 1;
    site.SetFault("/djmusic/gen/100000.bin", drop);
    // Cut off after 10 bytes, the exchange fails and its status is 0.
    EXPECT_EQ(Fetch(Media("djmusic/gen/100000.bin")).status, 0) << "cut short: a failed exchange";
    EXPECT_EQ(Fetch(Media("djmusic/gen/100000.bin")).body.size(), 100000u);

    site.ClearFaults();
    // The fault on 50.bin was already used up, so this checks that ClearFaults leaves normal
    // answers.
    EXPECT_EQ(Fetch(Media("djmusic/gen/50.bin")).status, 200);
}

TEST_F(DemoSiteTest, DelaysAndThrottlesSlowTheAnswer) {
    Fault delay;
    delay.delayMs = 300;
    site.SetFault("/zw/", delay);
    auto start = Clock::now();
    EXPECT_EQ(Fetch(site.SiteBaseUrl() + "zw/").status, 200);
    EXPECT_GE(SecondsSince(start), 0.3);

    // A second site, built with these options, must take at least 0.4 s to deliver 51200 bytes.
    DemoSite throttled(DemoSite::Options{0, 0, 100 * 1024});
    ASSERT_TRUE(throttled.Ok());
    start = Clock::now();
    EXPECT_EQ(Fetch(throttled.MediaBaseUrl() + "djmusic/gen/51200.bin").body.size(), 51200u);
    EXPECT_GE(SecondsSince(start), 0.4);
}

TEST_F(DemoSiteTest, PagesCanBeReplacedAndRequestsAreRecordedPerHost) {
    // SetPage takes the path without its leading slash, while the recorded target has one.
    site.SetPage("zw/", "<p>replaced</p>");
    EXPECT_EQ(Fetch(site.SiteBaseUrl() + "zw/").body, "<p>replaced</p>");
    Fetch(Media("djmusic/gen/1.bin"), "Range: bytes=0-0");
    auto requests = site.Requests();
    // Requests are recorded in order, each tagged with the host that took it.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].host, "site");
    EXPECT_EQ(requests[0].target, "/zw/");
    EXPECT_EQ(requests[1].host, "media");
    // The test expects the media request's last header to be this Content-Type.
    EXPECT_EQ(
        requests[1].headers.back(),
        (std::pair<std::string, std::string>("Content-Type", "application/x-www-form-urlencoded")));
    site.ClearRequests();
    EXPECT_TRUE(site.Requests().empty());
}

// Destroying the site must end an answer that would otherwise hang, well inside the client's 60 s
// timeout.
TEST(DemoSiteLifetime, StoppingEndsHangingAnswers) {
    auto site = std::make_unique<DemoSite>();
    ASSERT_TRUE(site->Ok());
    Fault hang;
    hang.hang = true;
    site->SetFault("/forever", hang);
    Exchange answer;
    // The URL is captured by value, so the thread never touches the site after reset.
    std::thread client([&answer, url = site->SiteBaseUrl() + "forever"] {
        WebRequestOptions options;
        options.timeoutSeconds = 60;
        options.statusCode = &answer.status;
        answer.body = WebRequest(url, options);
    });
    // Waiting until the request is recorded means the site is destroyed while it is answering.
    while (site->Requests().empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto start = Clock::now();
    site.reset();
    client.join();
    EXPECT_LT(SecondsSince(start), 5.0);
    // A cut-off hanging answer yields no body.
    EXPECT_EQ(answer.body, "");
}

}  // namespace
}  // namespace djfetch
