#include "http/web_request.h"

#include <algorithm>

#include "http/curl_request_object.h"
#include "http/header_cookie.h"
#include "text/com_init.h"
#include "text/text_primitives.h"

namespace djfetch {
namespace {

constexpr int kDefaultTimeoutMs = 15000;
// The largest count of seconds whose milliseconds still fit a signed 32-bit integer.
constexpr int kMaxTimeoutSeconds = 2147483;
// Tolerate an unknown authority, a wrong certificate usage, a wrong host name and a bad date.
// The libcurl object accepts the option and keeps verifying all the same.
constexpr int kIgnoreCertificateProblems = 0x3300;

constexpr const char* kCrLf = "\r\n";

class ComScope {
public:
    ComScope() { ComInit(); }
    ~ComScope() { ComUninit(); }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
};

Text MethodText(int method) {
    switch (method) {
        case 1:
            return "POST";
        case 2:
            return "HEAD";
        default:
            return "GET";
    }
}

// The first name=value pair of every Set-Cookie line, "; " between them.
Text CollectResponseCookies(const Text& responseHeaders) {
    Text cookies;
    for (const Text& piece : Split(responseHeaders, kCrLf)) {
        if (Find(piece, "Set-Cookie") == -1)
            continue;
        Text pair = Find(piece, ";") != -1
                        ? Trim(TextBetween(piece, "Set-Cookie:", ";"))
                        : Trim(ReplaceAll(piece, "Set-Cookie:", "", /*caseSensitive=*/false));
        cookies += pair + "; ";
    }
    if (!cookies.empty())
        cookies.resize(cookies.size() - 2);
    return cookies;
}

// The caller's header lines completed with the five defaults, in order, where missing.
Text CompleteRequestHeaders(const Text& extraHeaders, const Text& url) {
    Text h = extraHeaders;
    // Each test is a case-sensitive search anywhere in the text, not only at a line start.
    auto has = [&h](const char* name) { return Find(h, name) != -1; };
    if (h.empty()) {
        h = "Accept: */*";
    } else if (!has("Accept:")) {
        h += Text(kCrLf) + "Accept: */*";
    }
    if (!has("Referer:"))
        h += Text(kCrLf) + "Referer: " + url;
    if (!has("Accept-Language:"))
        h += Text(kCrLf) + "Accept-Language: zh-cn";
    if (!has("User-Agent:")) {
        h += Text(kCrLf) + "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
    }
    if (!has("Content-Type:")) {
        h += Text(kCrLf) + "Content-Type: application/x-www-form-urlencoded";
    }
    return h;
}

}  // namespace

ByteString WebRequest(const Text& url, const WebRequestOptions& options) {
    ComScope com;
    const Text method = MethodText(options.method);

    std::shared_ptr<RequestObject> object = options.requestObject;
    if (!object) {
        object =
            options.createRequestObject ? options.createRequestObject() : CreateCurlRequestObject();
        if (!object)
            return {};
    }

    if (options.timeoutSeconds != -1) {
        const int ms = options.timeoutSeconds < 1
                           ? kDefaultTimeoutMs
                           : std::min(options.timeoutSeconds, kMaxTimeoutSeconds) * 1000;
        object->SetTimeouts(ms, ms, ms, ms);
    }
    if (!options.proxyAddress.empty()) {
        object->SetProxy(kProxySettingProxy, options.proxyAddress);
        if (!options.proxyUser.empty()) {
            object->SetProxyCredentials(options.proxyUser, options.proxyPassword,
                                        options.proxyCredentialFlag.value_or(1));
        }
    }
    object->Open(method, url, false);
    if (options.noRedirect)
        object->Option(kOptionEnableRedirects, 0);
    object->Option(kOptionSecurityFlags, kIgnoreCertificateProblems);

    const Text headers = CompleteRequestHeaders(options.extraHeaders, url);
    const Text cookiesIn = options.cookies ? *options.cookies : Text();
    if (!cookiesIn.empty())
        object->SetRequestHeader("Cookie", cookiesIn);
    for (const Text& piece : Split(headers, kCrLf)) {
        if (!piece.empty())
            object->SetRequestHeader(HeaderName(piece), HeaderValue(piece));
    }

    if (!options.postBytes.empty()) {
        object->Send(options.postBytes, BodyKind::Bytes);
    } else {
        object->Send(options.postText, BodyKind::Text);
    }

    ByteString body = object->ResponseBody();
    const Text responseHeaders =
        ReplaceAll(object->GetallResponseHeaders(), "Set-Cookie", "Set-Cookie",
                   /*caseSensitive=*/false);
    const int status = object->Status();

    Text mergedCookies = cookiesIn;
    Text responseCookies = CollectResponseCookies(responseHeaders);
    MergeCookies(mergedCookies, responseCookies);

    if (options.responseHeaders)
        *options.responseHeaders = responseHeaders;
    if (options.statusCode)
        *options.statusCode = status;
    if (options.responseCookies)
        *options.responseCookies = responseCookies;
    if (options.cookies)
        *options.cookies = mergedCookies;

    object.reset();  // the reference drops before ComUninit, which `com` runs on return
    return body;
}

}  // namespace djfetch
