#pragma once
// The HTTP request object a web request drives member by member: libcurl in the program
// (curl_request_object.h), a recording fake in the tests. One object serves one exchange.

#include <functional>
#include <memory>

#include "text/text.h"

namespace djfetch {

// "Option" indexes a web request writes.
inline constexpr int kOptionSecurityFlags = 4;    // certificate problems to tolerate
inline constexpr int kOptionEnableRedirects = 6;  // 0: a redirect answer is the result

// "SetProxy" setting for a named proxy server.
inline constexpr int kProxySettingProxy = 2;

enum class BodyKind { Text, Bytes };

class RequestObject {
public:
    virtual ~RequestObject() = default;

    // Milliseconds each phase may take: name resolution, connecting, sending, receiving.
    virtual void SetTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs) = 0;
    virtual void SetProxy(int setting, const Text& proxy) = 0;
    virtual void SetProxyCredentials(const Text& user, const Text& password, int flag) = 0;
    virtual void Open(const Text& method, const Text& url, bool async) = 0;
    virtual void Option(int index, int value) = 0;  // writes the option
    virtual void SetRequestHeader(const Text& name, const Text& value) = 0;
    // Runs the exchange; returns when the response is in or the exchange has failed.
    virtual void Send(const ByteString& body, BodyKind kind) = 0;
    // Safe from any thread, before or during Send: a running Send returns soon as a failed
    // exchange, and a later one fails at once. Lets a page no one waits for any more stop.
    virtual void Abort() = 0;

    // After a failed exchange: an empty body, an empty header text and status 0.
    virtual ByteString ResponseBody() = 0;
    virtual Text GetallResponseHeaders() = 0;  // header lines, no status line, CR LF between
    virtual int Status() = 0;
};

// Makes a fresh object, or nothing when none can be made.
using RequestObjectFactory = std::function<std::shared_ptr<RequestObject>()>;

}  // namespace djfetch
