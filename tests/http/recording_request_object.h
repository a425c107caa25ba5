#pragma once
// A request object that records every member call as one line of text and answers with a
// response set up beforehand, plus a factory that can make no object at all.

#include <memory>
#include <string>
#include <vector>

#include "http/request_object.h"

namespace djfetch {

class RecordingRequestObject : public RequestObject {
public:
    // The canned answer, handed out after "Send".
    ByteString responseBody;
    Text responseHeaders;
    int status = 200;

    std::vector<std::string> calls;  // e.g. "SetRequestHeader(Accept|*/*)"

    void SetTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs) override;
    void SetProxy(int setting, const Text& proxy) override;
    void SetProxyCredentials(const Text& user, const Text& password, int flag) override;
    void Open(const Text& method, const Text& url, bool async) override;
    void Option(int index, int value) override;
    void SetRequestHeader(const Text& name, const Text& value) override;
    void Send(const ByteString& body, BodyKind kind) override;
    void Abort() override;
    ByteString ResponseBody() override;
    Text GetallResponseHeaders() override;
    int Status() override;

private:
    bool sent_ = false;
};

// A factory that hands out `object` (counting the calls), or nothing when `object` is null.
struct RecordingFactory {
    std::shared_ptr<RecordingRequestObject> object;
    int created = 0;
    RequestObjectFactory Get();
};

}  // namespace djfetch
