#pragma once
// One synchronous HTTP exchange with browser-like default headers, a cookie text in and out,
// an optional proxy and time-outs per phase and for the whole exchange. Every caller in the
// program passes the URL only.

#include <memory>
#include <optional>

#include "http/request_object.h"
#include "text/text.h"

namespace djfetch {

// The optional parameters, in their fixed order. Left out = the zero value, except where an
// std::optional or a null pointer marks absence. The out-parameters (pointers) are written
// once the exchange has run, failed exchanges included; they stay untouched when no request
// object can be made. Null out-pointers are simply not written.
struct WebRequestOptions {
    int method = 0;                   // 0 GET, 1 POST, 2 HEAD; anything else GET
    Text postText;                    // the body when postBytes is empty
    Text* cookies = nullptr;          // in and out: sent as "Cookie"; comes back merged
    Text* responseCookies = nullptr;  // out: the pairs the response set, no spaces
    Text extraHeaders;                // header lines, CR LF between them
    Text* responseHeaders = nullptr;  // out: the response's header lines
    int* statusCode = nullptr;        // out
    bool noRedirect = false;
    ByteString postBytes;  // when not empty, the body (postText is ignored)
    Text proxyAddress;     // empty: no proxy
    // -1: the object's own; below 1: 15 s; else seconds per phase. The libcurl object gives
    // the whole exchange the four phases' sum, 60 s by default.
    int timeoutSeconds = 0;
    Text proxyUser;
    Text proxyPassword;
    std::optional<int> proxyCredentialFlag;        // absent: 1
    std::shared_ptr<RequestObject> requestObject;  // absent: a new one is made
    // Makes the new object; empty: libcurl. Tests inject fakes and failing factories here.
    RequestObjectFactory createRequestObject;
};

// The response body, raw. Empty after a failed exchange; never throws, never prints.
ByteString WebRequest(const Text& url, const WebRequestOptions& options = {});

}  // namespace djfetch
