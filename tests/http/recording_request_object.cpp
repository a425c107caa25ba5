/*
 * A test double for the request object. Each override appends one line naming the call, with its
 * arguments joined by '|', so a test can compare the whole call sequence against a list of
 * strings. The canned status, headers and body are handed out only once Send has been called;
 * before that the getters answer 0 and empty text. The factory gives every caller the same shared
 * object and counts how often it was asked.
 */
#include "recording_request_object.h"

namespace djfetch {

void RecordingRequestObject::SetTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs) {
    calls.push_back("SetTimeouts(" + std::to_string(resolveMs) + "|" + std::to_string(connectMs) +
                    "|" + std::to_string(sendMs) + "|" + std::to_string(receiveMs) + ")");
}

void RecordingRequestObject::SetProxy(int setting, const Text& proxy) {
    calls.push_back("SetProxy(" + std::to_string(setting) + "|" + proxy + ")");
}

void RecordingRequestObject::SetProxyCredentials(const Text& user, const Text& password, int flag) {
    calls.push_back("SetProxyCredentials(" + user + "|" + password + "|" + std::to_string(flag) +
                    ")");
}

void RecordingRequestObject::Open(const Text& method, const Text& url, bool async) {
    calls.push_back("Open(" + method + "|" + url + "|" + (async ? "true" : "false") + ")");
}

void RecordingRequestObject::Option(int index, int value) {
    calls.push_back("Option(" + std::to_string(index) + "|" + std::to_string(value) + ")");
}

void RecordingRequestObject::SetRequestHeader(const Text& name, const Text& value) {
    calls.push_back("SetRequestHeader(" + name + "|" + value + ")");
}

void RecordingRequestObject::Send(const ByteString& body, BodyKind kind) {
    // The body bytes are appended as they are, so a body holding zero bytes keeps them in the
    // recorded line.
    calls.push_back(std::string("Send(") + (kind == BodyKind::Text ? "text" : "bytes") + "|" +
                    body + ")");
    // Only Send sets this flag, so a later Abort still leaves the canned answer readable.
    sent_ = true;
}

void RecordingRequestObject::Abort() {
    calls.push_back("Abort");
}

ByteString RecordingRequestObject::ResponseBody() {
    calls.push_back("ResponseBody");
    return sent_ ? responseBody : ByteString();
}

Text RecordingRequestObject::GetallResponseHeaders() {
    calls.push_back("GetallResponseHeaders");
    return sent_ ? responseHeaders : Text();
}

int RecordingRequestObject::Status() {
    calls.push_back("Status");
    return sent_ ? status : 0;
}

RequestObjectFactory RecordingFactory::Get() {
    // The lambda captures this, so the RecordingFactory must outlive every use of the returned
    // factory. A null object is counted like any other and returned as a null pointer.
    return [this]() -> std::shared_ptr<RequestObject> {
        ++created;
        return object;
    };
}

}  // namespace djfetch
