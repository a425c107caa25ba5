// Real exchanges of the web request over libcurl with the demo site on loopback: what goes out
// on the wire, redirects, proxies, failures and time-outs.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "demo_site.h"
#include "http/curl_request_object.h"
#include "http/web_request.h"
#include "text/com_init.h"
#include "tls_test_server.h"

namespace djfetch {
namespace {

using demo::DemoSite;
using demo::Fault;
using demo::RecordedRequest;
using Clock = std::chrono::steady_clock;

std::vector<std::string> HeaderNames(const RecordedRequest& request) {
    std::vector<std::string> names;
    for (const auto& header : request.headers)
        names.push_back(header.first);
    return names;
}

// Returns the first header with exactly this name, case-sensitively. A missing header and an empty
// value both come back as "".
std::string HeaderValue(const RecordedRequest& request, const std::string& name) {
    for (const auto& header : request.headers) {
        if (header.first == name)
            return header.second;
    }
    return {};
}

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class WebRequestExchange : public ::testing::Test {
protected:
    // ASSERT in SetUp skips the test body when the demo site failed to start.
    void SetUp() override { ASSERT_TRUE(site.Ok()); }

    Text Site(const std::string& path) const { return site.SiteBaseUrl() + path; }

    // The one request the site recorded for `target`.
    RecordedRequest Recorded(const std::string& target) const {
        std::vector<RecordedRequest> matching;
        for (const RecordedRequest& request : site.Requests()) {
            if (request.target == target)
                matching.push_back(request);
        }
        // EXPECT rather than ASSERT, so the test goes on with an empty request and reports every
        // later mismatch as well.
        EXPECT_EQ(matching.size(), 1u) << target;
        return matching.empty() ? RecordedRequest{} : matching.front();
    }

    DemoSite site;
};

// Referer defaults to the requested URL itself. The response headers come back without the status
// line, with lines joined by CRLF. A ComInitBalance of 0 means that each initialisation was paired
// with its release.
TEST_F(WebRequestExchange, DefaultGetSendsTheFiveHeadersInOrderAndNothingElse) {
    const Text url = Site("zw/");
    int status = 0;
    Text headers;
    WebRequestOptions options;
    options.statusCode = &status;
    options.responseHeaders = &headers;
    ByteString body = WebRequest(url, options);

    EXPECT_EQ(status, 200);
    EXPECT_NE(body.find("target=\"play\""), std::string::npos);
    EXPECT_NE(headers.find("Content-Type: text/html; charset=utf-8"), std::string::npos);
    EXPECT_EQ(headers.find("HTTP/1.1"), std::string::npos) << "no status line";
    EXPECT_NE(headers.find("\r\n"), std::string::npos);

    RecordedRequest request = Recorded("/zw/");
    EXPECT_EQ(request.method, "GET");
    const std::vector<std::string> names = {
        "Host", "Accept", "Referer", "Accept-Language", "User-Agent", "Content-Type"};
    EXPECT_EQ(HeaderNames(request), names);
    EXPECT_EQ(HeaderValue(request, "Accept"), "*/*");
    EXPECT_EQ(HeaderValue(request, "Referer"), url);
    EXPECT_EQ(HeaderValue(request, "Accept-Language"), "zh-cn");
    EXPECT_EQ(HeaderValue(request, "User-Agent"),
              "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)");
    EXPECT_EQ(HeaderValue(request, "Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.body, "");
    EXPECT_EQ(ComInitBalance(), 0);
}

// Cookie goes right after Host, and the caller's headers follow in their given order and spelling.
// The lowercase "accept" does not replace the default Accept: both are sent.
TEST_F(WebRequestExchange, CookieGoesOutFirstAndCallerHeadersKeepTheirPlace) {
    Text cookies = "a=1; b=2";
    WebRequestOptions options;
    options.cookies = &cookies;
    options.extraHeaders = "accept: text/html\r\nX-Note: a:b";
    WebRequest(Site("xc/"), options);

    RecordedRequest request = Recorded("/xc/");
    const std::vector<std::string> names = {
        "Host",    "Cookie",          "accept",     "X-Note",      "Accept",
        "Referer", "Accept-Language", "User-Agent", "Content-Type"};
    EXPECT_EQ(HeaderNames(request), names);
    EXPECT_EQ(HeaderValue(request, "Cookie"), "a=1; b=2");
    EXPECT_EQ(HeaderValue(request, "X-Note"), "a:b");
}

// The blank in the path goes out as %20, so the site records "/m/1%202/" and answers 404. Extra
// headers are split on CRLF only, so a line holding a bare LF is dropped whole: neither X-Bad nor
// Injected arrives, while X-Good does.
TEST_F(WebRequestExchange, BlanksAreEscapedAndLineBreaksInHeadersAreNotSent) {
    int status = 0;
    WebRequestOptions options;
    options.statusCode = &status;
    options.extraHeaders = "X-Good: 1\r\nX-Bad: a\nInjected: b";
    WebRequest(Site("m/1 2/"), options);
    EXPECT_EQ(status, 404);
    RecordedRequest request = Recorded("/m/1%202/");
    EXPECT_EQ(HeaderValue(request, "X-Good"), "1");
    EXPECT_EQ(HeaderValue(request, "X-Bad"), "");
    EXPECT_EQ(HeaderValue(request, "Injected"), "");
}

// Seven headers is Host, the five defaults and X-Second, so the first call's header does not
// linger on the reused object.
TEST_F(WebRequestExchange, AReusedObjectSendsOnlyTheNewHeaders) {
    WebRequestOptions options;
    options.requestObject = CreateCurlRequestObject();
    options.extraHeaders = "X-First: 1";
    WebRequest(Site("xc/"), options);
    options.extraHeaders = "X-Second: 2";
    WebRequest(Site("zw/"), options);
    RecordedRequest second = Recorded("/zw/");
    EXPECT_EQ(HeaderValue(second, "X-First"), "");
    EXPECT_EQ(HeaderValue(second, "X-Second"), "2");
    EXPECT_EQ(HeaderNames(second).size(), 7u);
}

// Method 1 sends POST. Non-empty postBytes wins over postText and keeps its zero byte. No Expect
// header is sent with the body. Once the bytes are cleared, postText is sent instead.
TEST_F(WebRequestExchange, PostSendsTheBytesWithZerosAndTextUpToItsEnd) {
    WebRequestOptions options;
    options.method = 1;
    options.postText = "ignored";
    options.postBytes = std::string("k=\0v", 4);
    WebRequest(Site("echo/bytes"), options);
    RecordedRequest bytes = Recorded("/echo/bytes");
    EXPECT_EQ(bytes.method, "POST");
    EXPECT_EQ(bytes.body, std::string("k=\0v", 4));
    EXPECT_EQ(HeaderValue(bytes, "Expect"), "");

    options.postBytes.clear();
    options.postText = "name=dj";
    WebRequest(Site("echo/text"), options);
    EXPECT_EQ(Recorded("/echo/text").body, "name=dj");
}

// Method 2 sends HEAD. The status and headers are filled in while the body stays empty.
TEST_F(WebRequestExchange, HeadFillsStatusAndHeadersWithAnEmptyBody) {
    int status = 0;
    Text headers;
    WebRequestOptions options;
    options.method = 2;
    options.statusCode = &status;
    options.responseHeaders = &headers;
    ByteString body = WebRequest(Site("m/116717/"), options);
    EXPECT_EQ(body, "");
    EXPECT_EQ(status, 200);
    EXPECT_NE(headers.find("Content-Length: "), std::string::npos);
    EXPECT_EQ(Recorded("/m/116717/").method, "HEAD");
}

TEST_F(WebRequestExchange, ErrorStatusesAreAnswersNotFailures) {
    int status = 0;
    WebRequestOptions options;
    options.statusCode = &status;
    ByteString body = WebRequest(Site("no/such/page"), options);
    EXPECT_EQ(status, 404);
    EXPECT_NE(body.find("404"), std::string::npos);
}

// Every Set-Cookie line, including the lowercase one, is gathered as pairs without spaces into
// responseCookies and then merged into cookies. The old b=0 gives way to b=2, and c=3, which is
// unmatched, stays last. The returned headers show every line under the normalised name.
TEST_F(WebRequestExchange, ResponseCookiesAreCollectedAndMerged) {
    Fault fault;
    fault.setCookies = {"a=1; path=/", "b=2"};
    fault.headers = {{"set-cookie", "x=9; Path=/; HttpOnly"}};
    site.SetFault("/login", fault);
    site.SetPage("login", "ok");
    Text cookies = "b=0; c=3";
    Text responseCookies;
    Text headers;
    WebRequestOptions options;
    options.cookies = &cookies;
    options.responseCookies = &responseCookies;
    options.responseHeaders = &headers;
    EXPECT_EQ(WebRequest(Site("login"), options), "ok");
    // The lower-case line arrives among the others; every one is normalised.
    EXPECT_EQ(headers.find("set-cookie"), std::string::npos);
    EXPECT_NE(headers.find("Set-Cookie: x=9; Path=/; HttpOnly"), std::string::npos);
    std::vector<std::string> pairs;
    for (const char* pair : {"a=1", "b=2", "x=9"}) {
        EXPECT_NE(responseCookies.find(pair), std::string::npos) << pair;
        EXPECT_NE(cookies.find(pair), std::string::npos) << pair;
    }
    EXPECT_EQ(responseCookies.find(' '), std::string::npos);
    EXPECT_EQ(cookies.find("b=0"), std::string::npos);
    EXPECT_EQ(cookies.substr(cookies.size() - 5), "; c=3");
}

TEST_F(WebRequestExchange, RedirectsAreFollowedUnlessAskedNotTo) {
    Fault hop;
    hop.redirectTo = "/hop2";
    site.SetFault("/hop1", hop);
    hop.redirectTo = "/m/116717/";
    site.SetFault("/hop2", hop);

    int status = 0;
    Text headers;
    WebRequestOptions options;
    options.statusCode = &status;
    options.responseHeaders = &headers;
    ByteString body = WebRequest(Site("hop1"), options);
    EXPECT_EQ(status, 200);
    EXPECT_NE(body.find("', file: '"), std::string::npos);
    EXPECT_EQ(headers.find("Location:"), std::string::npos) << "headers of the last answer only";

    // Clearing first makes the count below cover only the request made with noRedirect.
    site.ClearRequests();
    options.noRedirect = true;
    body = WebRequest(Site("hop1"), options);
    EXPECT_EQ(status, 302);
    EXPECT_NE(headers.find("Location: /hop2"), std::string::npos);
    EXPECT_EQ(site.Requests().size(), 1u);
}

// Each case sets status to -1 and headers to "stale" beforehand, proving that a failure overwrites
// both with 0 and "". dropAfterBytes 100 shows that a body cut short is discarded rather than
// returned in part.
TEST_F(WebRequestExchange, FailedExchangesGiveEmptyResults) {
    Fault loop;
    loop.redirectTo = "/loop-b";
    site.SetFault("/loop-a", loop);
    loop.redirectTo = "/loop-a";
    site.SetFault("/loop-b", loop);
    Fault toFtp;
    toFtp.redirectTo = "ftp://127.0.0.1/pub";
    site.SetFault("/to-ftp", toFtp);
    Fault drop;
    drop.dropAfterBytes = 100;
    site.SetFault("/zw/", drop);

    const struct {
        const char* name;
        Text url;
    } cases[] = {
        {"redirect loop", Site("loop-a")},
        {"redirect to another scheme", Site("to-ftp")},
        {"connection dropped mid-body", Site("zw/")},
        {"scheme other than http and https", "file:///etc/hostname"},
        {"not a URL", "no url at all"},
    };
    for (const auto& c : cases) {
        int status = -1;
        Text headers = "stale";
        WebRequestOptions options;
        options.statusCode = &status;
        options.responseHeaders = &headers;
        EXPECT_EQ(WebRequest(c.url, options), "") << c.name;
        EXPECT_EQ(status, 0) << c.name;
        EXPECT_EQ(headers, "") << c.name;
    }
    EXPECT_EQ(ComInitBalance(), 0);
}

// Through a proxy the request line carries the absolute URL, so the site records the full address
// as the target. Proxy-Authorization is placed right after Host in Basic form. Referer names the
// target, not the proxy.
TEST_F(WebRequestExchange, ProxyGetsTheAbsoluteTargetAndCredentials) {
    WebRequestOptions options;
    options.proxyAddress = site.SiteBaseUrl();
    options.proxyUser = "dj";
    options.proxyPassword = "secret";
    ByteString body = WebRequest("http://djfetch.invalid/page", options);
    EXPECT_EQ(body, "proxied http://djfetch.invalid/page\n");
    RecordedRequest request = Recorded("http://djfetch.invalid/page");
    const std::vector<std::string> names = {"Host",        "Proxy-Authorization", "Accept",
                                            "Referer",     "Accept-Language",     "User-Agent",
                                            "Content-Type"};
    EXPECT_EQ(HeaderNames(request), names);
    EXPECT_EQ(HeaderValue(request, "Proxy-Authorization"), "Basic ZGo6c2VjcmV0");
    EXPECT_EQ(HeaderValue(request, "Referer"), "http://djfetch.invalid/page");
}

TEST(WebRequestFailure, RefusedConnectionEndsQuickly) {
    // A port that was free a moment ago: nothing listens there.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 in the value-initialised address makes the system pick a free port. getsockname reads
    // which one it chose, and close frees it again.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);

    int status = -1;
    WebRequestOptions options;
    options.statusCode = &status;
    auto start = Clock::now();
    EXPECT_EQ(
        WebRequest("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/", options),
        "");
    EXPECT_EQ(status, 0);
    EXPECT_LT(SecondsSince(start), 5.0);
}

// The one-second time-out ends a stalled transfer, not a long one. The silent page fails well
// under five seconds, while 32 KiB at 16 KiB a second takes about two seconds and still arrives
// whole.
TEST_F(WebRequestExchange, SilentServerTimesOutButAMovingTransferDoesNot) {
    Fault hang;
    hang.hang = true;
    site.SetFault("/silent", hang);
    int status = -1;
    WebRequestOptions options;
    options.timeoutSeconds = 1;
    options.statusCode = &status;
    auto start = Clock::now();
    EXPECT_EQ(WebRequest(Site("silent"), options), "");
    EXPECT_EQ(status, 0);
    EXPECT_LT(SecondsSince(start), 5.0);

    // About two seconds of steady trickle: longer than the time-out, yet never stalled.
    Fault slow;
    slow.throttleBytesPerSecond = 16 * 1024;
    site.SetFault("/slow", slow);
    site.SetPage("slow", std::string(32 * 1024, 'x'));
    start = Clock::now();
    EXPECT_EQ(WebRequest(Site("slow"), options).size(), 32u * 1024);
    EXPECT_EQ(status, 200);
    EXPECT_GT(SecondsSince(start), 1.5);
}

// Default verification refuses the self-signed certificate, so the failure gives an empty body and
// a status of 0.
TEST(WebRequestTls, SelfSignedCertificateIsRefused) {
    TlsTestServer server;
    ASSERT_TRUE(server.Ok());
    ASSERT_TRUE(server.AnswersWithoutVerification()) << "the server itself works";
    int status = -1;
    WebRequestOptions options;
    options.statusCode = &status;
    EXPECT_EQ(WebRequest(server.Url(), options), "");
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace djfetch
