// The web request's member-call sequence and its cookie and header handling, against the
// recording request object.

#include "http/web_request.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "recording_request_object.h"
#include "text/com_init.h"

namespace djfetch {
namespace {

// Every request in these tests goes to this URL, and the default Referer header the expected lists
// check is this same text, so it shows up twice in the recorded calls.
const Text kUrl = "http://127.0.0.1:1/m/116717/";
// The default User-Agent and Content-Type header calls, written the way the recording object
// writes them: name and value joined by '|'. Most expected header lists end with these two.
const std::string kUserAgent =
    "SetRequestHeader(User-Agent|Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1))";
const std::string kContentType = "SetRequestHeader(Content-Type|application/x-www-form-urlencoded)";

// Each test gets a fresh recording object and a factory that hands it out. The request's member
// calls are then read back from object->calls as strings such as "Open(GET|url|false)" and
// compared.
class WebRequestCalls : public ::testing::Test {
protected:
    std::shared_ptr<RecordingRequestObject> object = std::make_shared<RecordingRequestObject>();
    RecordingFactory factory{object};

    // Only the factory is set, so every other option keeps its default.
    // DefaultCallDrivesTheObjectInOrder pins down what those defaults produce.
    WebRequestOptions Options() {
        WebRequestOptions options;
        options.createRequestObject = factory.Get();
        return options;
    }

    // The SetRequestHeader calls, in order.
    std::vector<std::string> HeaderCalls() const {
        std::vector<std::string> headers;
        for (const std::string& call : object->calls) {
            // rfind(prefix, 0) can only match at position 0, so this is a starts-with test.
            if (call.rfind("SetRequestHeader(", 0) == 0)
                headers.push_back(call);
        }
        return headers;
    }

    // Returns the first recorded call with the prefix, or an empty string when no such call was
    // made. TimeoutSecondsGivesMilliseconds relies on that empty string to mean no SetTimeouts at
    // all.
    std::string CallStartingWith(const std::string& prefix) const {
        for (const std::string& call : object->calls) {
            if (call.rfind(prefix, 0) == 0)
                return call;
        }
        return {};
    }
};

TEST_F(WebRequestCalls, DefaultCallDrivesTheObjectInOrder) {
    // The body has a zero byte at index 4, and the length 10 keeps it. The equality below
    // therefore shows the body comes back whole and is not cut at the zero.
    object->responseBody = std::string("page\0bytes", 10);
    ByteString body = WebRequest(kUrl, Options());

    EXPECT_EQ(body, std::string("page\0bytes", 10));
    EXPECT_EQ(factory.created, 1);
    // Order matters here: timeouts, Open with false as its last argument, the option call, then
    // the five default headers, Send, and finally reading body, headers and status.
    const std::vector<std::string> expected = {
        "SetTimeouts(15000|15000|15000|15000)",
        "Open(GET|" + kUrl + "|false)",
        "Option(4|13056)",
        "SetRequestHeader(Accept|*/*)",
        "SetRequestHeader(Referer|" + kUrl + ")",
        "SetRequestHeader(Accept-Language|zh-cn)",
        kUserAgent,
        kContentType,
        "Send(text|)",
        "ResponseBody",
        "GetallResponseHeaders",
        "Status",
    };
    EXPECT_EQ(object->calls, expected);
    // The request leaves ComInitBalance() at 0 after it returns.
    EXPECT_EQ(ComInitBalance(), 0);
}

TEST_F(WebRequestCalls, MethodNumberGivesMethodText) {
    const struct {
        int method;
        const char* text;
    } cases[] = {{0, "GET"}, {1, "POST"}, {2, "HEAD"}, {3, "GET"}, {-1, "GET"}, {INT_MIN, "GET"}};
    for (const auto& c : cases) {
        // The calls are cleared for each case, so CallStartingWith cannot find the Open left over
        // from an earlier case.
        object->calls.clear();
        WebRequestOptions options = Options();
        options.method = c.method;
        WebRequest(kUrl, options);
        EXPECT_EQ(CallStartingWith("Open("), std::string("Open(") + c.text + "|" + kUrl + "|false)")
            << c.method;
    }
}

TEST_F(WebRequestCalls, TimeoutSecondsGivesMilliseconds) {
    const struct {
        int seconds;
        const char* call;  // empty: no SetTimeouts at all
    } cases[] = {
        {-1, ""},
        {0, "SetTimeouts(15000|15000|15000|15000)"},
        {-5, "SetTimeouts(15000|15000|15000|15000)"},
        {INT_MIN, "SetTimeouts(15000|15000|15000|15000)"},
        {1, "SetTimeouts(1000|1000|1000|1000)"},
        {30, "SetTimeouts(30000|30000|30000|30000)"},
        {2147483, "SetTimeouts(2147483000|2147483000|2147483000|2147483000)"},
        // Beyond the range of 32-bit milliseconds: clamped, not wrapped around.
        {2147484, "SetTimeouts(2147483000|2147483000|2147483000|2147483000)"},
        {INT_MAX, "SetTimeouts(2147483000|2147483000|2147483000|2147483000)"},
    };
    // -1 alone skips SetTimeouts. Zero and the other negative values give the 15-second default,
    // and a positive value is multiplied by 1000 into all four slots. For example, 2147483 s gives
    // 2147483000 ms, just under INT_MAX (2147483647), while 2147484 s would give 2147484000 and is
    // held at 2147483000.
    for (const auto& c : cases) {
        object->calls.clear();
        WebRequestOptions options = Options();
        options.timeoutSeconds = c.seconds;
        WebRequest(kUrl, options);
        EXPECT_EQ(CallStartingWith("SetTimeouts("), c.call) << c.seconds;
    }
}

// The caller's extraHeaders are sent first, split on "\r\n" and cut at the first colon only. A
// default follows only if its name is not already given. The name check is case-sensitive, so
// "accept" still lets Accept through, and "Referer" inside another header's value (the X-Trace
// case) still drops the default Referer. A line with no colon goes out with an empty name and
// value.
TEST_F(WebRequestCalls, CallerHeadersComeFirstAndDefaultsFillTheGaps) {
    const std::string accept = "SetRequestHeader(Accept|*/*)";
    const std::string referer = "SetRequestHeader(Referer|" + kUrl + ")";
    const std::string language = "SetRequestHeader(Accept-Language|zh-cn)";
    const struct {
        const char* name;
        Text extraHeaders;
        std::vector<std::string> headers;
    } cases[] = {
        {"own referer",
         "Referer: x",
         {"SetRequestHeader(Referer|x)", accept, language, kUserAgent, kContentType}},
        {"lower-case accept is another name",
         "accept: text/html",
         {"SetRequestHeader(accept|text/html)", accept, referer, language, kUserAgent,
          kContentType}},
        {"referer inside another value",
         "X-Trace: Referer: y",
         {"SetRequestHeader(X-Trace|Referer: y)", accept, language, kUserAgent, kContentType}},
        {"only the first colon separates",
         "X-Note: a:b",
         {"SetRequestHeader(X-Note|a:b)", accept, referer, language, kUserAgent, kContentType}},
        {"trailing line break gives a skipped empty piece",
         "X-A: 1\r\n",
         {"SetRequestHeader(X-A|1)", accept, referer, language, kUserAgent, kContentType}},
        {"line without colon",
         "garbage",
         {"SetRequestHeader(|)", accept, referer, language, kUserAgent, kContentType}},
        {"every default given",
         "Content-Type: text/plain\r\nUser-Agent: u\r\nAccept-Language: en\r\nReferer: r\r\n"
         "Accept: a",
         {"SetRequestHeader(Content-Type|text/plain)", "SetRequestHeader(User-Agent|u)",
          "SetRequestHeader(Accept-Language|en)", "SetRequestHeader(Referer|r)",
          "SetRequestHeader(Accept|a)"}},
    };
    for (const auto& c : cases) {
        object->calls.clear();
        WebRequestOptions options = Options();
        options.extraHeaders = c.extraHeaders;
        WebRequest(kUrl, options);
        EXPECT_EQ(HeaderCalls(), c.headers) << c.name;
    }
}

// The Cookie header comes before even the caller's headers. An empty cookie text sends no Cookie
// header at all, leaving six headers: X-First plus the five defaults.
TEST_F(WebRequestCalls, CookieHeaderGoesFirstAndOnlyWhenThereAreCookies) {
    Text cookies = "a=1; b=2";
    WebRequestOptions options = Options();
    options.cookies = &cookies;
    options.extraHeaders = "X-First: 1";
    WebRequest(kUrl, options);
    ASSERT_FALSE(HeaderCalls().empty());
    EXPECT_EQ(HeaderCalls().front(), "SetRequestHeader(Cookie|a=1; b=2)");

    object->calls.clear();
    Text none;
    options.cookies = &none;
    WebRequest(kUrl, options);
    EXPECT_EQ(HeaderCalls().front(), "SetRequestHeader(X-First|1)");
    EXPECT_EQ(HeaderCalls().size(), 6u);
}

// Non-empty postBytes are sent as bytes and postText is ignored. Once postBytes are cleared,
// postText is sent as text. The recorded call keeps the zero byte, so the expected string has
// length 15.
TEST_F(WebRequestCalls, BytesWinOverText) {
    WebRequestOptions options = Options();
    options.method = 1;
    options.postText = "text=1";
    options.postBytes = std::string("b\0y", 3);
    WebRequest(kUrl, options);
    EXPECT_EQ(CallStartingWith("Send("), std::string("Send(bytes|b\0y)", 15));

    object->calls.clear();
    options.postBytes.clear();
    WebRequest(kUrl, options);
    EXPECT_EQ(CallStartingWith("Send("), "Send(text|text=1)");
}

// Proxy set-up comes between SetTimeouts and Open. A proxy address is needed for anything to be
// set, and a user is also needed for SetProxyCredentials. An absent flag is sent as 1, while an
// explicit 0 is sent as 0.
TEST_F(WebRequestCalls, ProxyAndCredentialsOnlyWithAProxyAddress) {
    const struct {
        const char* name;
        Text proxy;
        Text user;
        std::optional<int> flag;
        std::vector<std::string> before;  // the calls before Open
    } cases[] = {
        {"proxy with user, flag absent",
         "127.0.0.1:3128",
         "u",
         std::nullopt,
         {"SetTimeouts(15000|15000|15000|15000)", "SetProxy(2|127.0.0.1:3128)",
          "SetProxyCredentials(u|pw|1)"}},
        {"flag 0 is not absent",
         "p:1",
         "u",
         0,
         {"SetTimeouts(15000|15000|15000|15000)", "SetProxy(2|p:1)",
          "SetProxyCredentials(u|pw|0)"}},
        {"proxy without user",
         "p:1",
         "",
         5,
         {"SetTimeouts(15000|15000|15000|15000)", "SetProxy(2|p:1)"}},
        {"user without proxy is ignored", "", "u", 1, {"SetTimeouts(15000|15000|15000|15000)"}},
    };
    for (const auto& c : cases) {
        object->calls.clear();
        WebRequestOptions options = Options();
        options.proxyAddress = c.proxy;
        options.proxyUser = c.user;
        options.proxyPassword = "pw";
        options.proxyCredentialFlag = c.flag;
        WebRequest(kUrl, options);
        std::vector<std::string> before;
        for (const std::string& call : object->calls) {
            // Collecting stops at Open, so before holds only the set-up calls.
            if (call.rfind("Open(", 0) == 0)
                break;
            before.push_back(call);
        }
        EXPECT_EQ(before, c.before) << c.name;
    }
}

// SetTimeouts is call 0 and Open is call 1, so noRedirect's option call lands right after Open and
// before the Option(4|...) call.
TEST_F(WebRequestCalls, NoRedirectWritesOptionSixBeforeOptionFour) {
    WebRequestOptions options = Options();
    options.noRedirect = true;
    WebRequest(kUrl, options);
    ASSERT_GE(object->calls.size(), 4u);
    EXPECT_EQ(object->calls[2], "Option(6|0)");
    EXPECT_EQ(object->calls[3], "Option(4|13056)");
}

// Each Set-Cookie line, matched in any case, adds its name=value up to the first ';', with spaces
// removed, and the pieces are joined by ';'. Then they are merged into cookies joined by "; ". In
// the worked example, "b=0; c=3" plus "a=1;b=2" gives "a=1; b=2; c=3": b takes the response's
// value and c is kept. A value of "deleted" removes that cookie.
TEST_F(WebRequestCalls, ResponseCookiesAreCollectedAndMerged) {
    const struct {
        const char* name;
        Text cookiesIn;
        Text responseHeaders;
        Text responseCookies;
        Text cookiesOut;
    } cases[] = {
        {"worked example", "b=0; c=3",
         "Content-Type: text/html\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2", "a=1;b=2",
         "a=1; b=2; c=3"},
        {"no Set-Cookie line", "a=1;b=2", "Content-Length: 0", "", "a=1; b=2"},
        {"lower-case name with attribute", "", "set-cookie: x=1; Path=/", "x=1", "x=1"},
        {"line without attributes", "", "SET-COOKIE:z=3", "z=3", "z=3"},
        {"deleted cookie removes the old one", "sid=9; k=1", "Set-Cookie: sid=deleted; path=/",
         "sid=deleted", "k=1"},
        {"same name twice stays twice", "", "Set-Cookie: t=1\r\nSet-Cookie: t=2", "t=1;t=2",
         "t=1; t=2"},
        {"spaces inside a value vanish", "", "Set-Cookie: a=x y; path=/", "a=xy", "a=xy"},
    };
    for (const auto& c : cases) {
        object->responseHeaders = c.responseHeaders;
        Text cookies = c.cookiesIn;
        // Starting from "stale" shows that responseCookies is overwritten every time, even with an
        // empty string when no Set-Cookie arrives.
        Text responseCookies = "stale";
        WebRequestOptions options = Options();
        options.cookies = &cookies;
        options.responseCookies = &responseCookies;
        WebRequest(kUrl, options);
        EXPECT_EQ(responseCookies, c.responseCookies) << c.name;
        EXPECT_EQ(cookies, c.cookiesOut) << c.name;
    }
}

// A 404 status is still passed out and the body still returned. In the headers out-parameter, the
// Set-Cookie name is rewritten in its usual case and the other lines stay unchanged.
TEST_F(WebRequestCalls, OutParametersCarryStatusAndNormalisedHeaders) {
    object->status = 404;
    object->responseBody = "not here";
    object->responseHeaders = "Content-Type: text/html\r\nsEt-CoOkIe: x=1; Path=/";
    Text headers;
    int status = -7;
    WebRequestOptions options = Options();
    options.responseHeaders = &headers;
    options.statusCode = &status;
    EXPECT_EQ(WebRequest(kUrl, options), "not here");
    EXPECT_EQ(status, 404);
    EXPECT_EQ(headers, "Content-Type: text/html\r\nSet-Cookie: x=1; Path=/");
}

// Creation is tried once; the factory yields null. WebRequest then returns an empty body and
// leaves every out parameter as it was.
TEST_F(WebRequestCalls, NoObjectLeavesOutParametersUntouched) {
    RecordingFactory failing{nullptr};
    Text cookies = "a=1";
    Text responseCookies = "keep";
    Text headers = "keep";
    int status = 77;
    WebRequestOptions options;
    options.createRequestObject = failing.Get();
    options.cookies = &cookies;
    options.responseCookies = &responseCookies;
    options.responseHeaders = &headers;
    options.statusCode = &status;
    EXPECT_EQ(WebRequest(kUrl, options), "");
    EXPECT_EQ(failing.created, 1);
    EXPECT_EQ(cookies, "a=1");
    EXPECT_EQ(responseCookies, "keep");
    EXPECT_EQ(headers, "keep");
    EXPECT_EQ(status, 77);
    EXPECT_EQ(ComInitBalance(), 0);
}

// A caller-supplied object is used instead of the factory, which creates nothing. After options
// drops its copy, use_count 1 shows the request kept no reference to the object.
TEST_F(WebRequestCalls, CallersObjectIsUsedAndKept) {
    auto own = std::make_shared<RecordingRequestObject>();
    own->responseBody = "mine";
    WebRequestOptions options = Options();
    options.requestObject = own;
    EXPECT_EQ(WebRequest(kUrl, options), "mine");
    EXPECT_EQ(factory.created, 0);
    EXPECT_FALSE(own->calls.empty());
    options.requestObject.reset();
    EXPECT_EQ(own.use_count(), 1);
}

}  // namespace
}  // namespace djfetch
