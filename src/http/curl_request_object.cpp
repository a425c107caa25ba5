#include "http/curl_request_object.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

#include "http/request_url.h"

namespace djfetch {
namespace {

using Clock = std::chrono::steady_clock;

// Without "SetTimeouts" an object keeps time-outs of its own: a minute to connect, then
// half a minute without a byte moving, two and a half minutes in all.
constexpr long kDefaultConnectMs = 60000;
constexpr long kDefaultStallMs = 30000;
constexpr long kDefaultTotalMs = kDefaultConnectMs + 3 * kDefaultStallMs;
constexpr long kMaxRedirects = 10;
// The longest a running exchange sleeps between two looks at its transfer.
constexpr int kPollMs = 1000;

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool HasLineBreak(const Text& text) {
    return text.find_first_of("\r\n") != Text::npos;
}

class CurlRequestObject final : public RequestObject {
public:
    CurlRequestObject(CURL* handle, CURLM* multi) : handle_(handle), multi_(multi) {}

    void SetTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs) override {
        const long resolve = std::max(resolveMs, 0);
        const long connect = std::max(connectMs, 0);
        const long send = std::max(sendMs, 0);
        const long receive = std::max(receiveMs, 0);
        // Name resolution and connecting are one phase for libcurl: it gets both budgets.
        connectMs_ = std::max<long>(1, resolve + connect);
        stallMs_ = std::max<long>(1, std::max(send, receive));
        // Each phase may use its whole budget once, and no more: a server that trickles a byte
        // now and then cannot hold the exchange open.
        totalMs_ = std::max<long>(1, resolve + connect + send + receive);
    }

    void SetProxy(int setting, const Text& proxy) override {
        if (setting == kProxySettingProxy)
            proxy_ = proxy;
    }

    void SetProxyCredentials(const Text& user, const Text& password, int /*flag*/) override {
        proxyUser_ = user;
        proxyPassword_ = password;
    }

    void Open(const Text& method, const Text& url, bool /*async: always synchronous*/) override {
        method_ = method;
        url_ = RequestUrl(url);  // a song ID typed with a blank, say, goes as %20
        headers_.clear();  // a reused object starts each request without the last one's headers
    }

    void Option(int index, int value) override {
        if (index == kOptionEnableRedirects)
            followRedirects_ = value != 0;
        // kOptionSecurityFlags asks to tolerate certificate problems; verification stays on.
    }

    void SetRequestHeader(const Text& name, const Text& value) override {
        // A nameless header cannot be sent, and a line break would smuggle in another line.
        if (name.empty() || HasLineBreak(name) || HasLineBreak(value))
            return;
        // "Name;" is libcurl's way of sending a header with an empty value.
        headers_.push_back(value.empty() ? name + ";" : name + ": " + value);
    }

    void Send(const ByteString& body, BodyKind kind) override {
        ResetResponse();
        const ByteString payload = kind == BodyKind::Text ? TextFromBytes(body) : body;
        if (!Configure(payload))
            return;
        connected_ = false;
        if (Perform() != CURLE_OK) {
            ResetResponse();  // a failed exchange leaves nothing half-read behind
            return;
        }
        long status = 0;
        curl_easy_getinfo(handle_.get(), CURLINFO_RESPONSE_CODE, &status);
        status_ = static_cast<int>(status);
    }

    void Abort() override {
        aborted_ = true;
        if (multi_)
            curl_multi_wakeup(multi_.get());
    }

    ByteString ResponseBody() override { return body_; }

    Text GetallResponseHeaders() override {
        Text text;
        for (const Text& line : headerLines_) {
            if (!text.empty())
                text += "\r\n";
            text += line;
        }
        return text;
    }

    int Status() override { return status_; }

private:
    // curl_easy_perform with a way out: the multi interface's poll can be woken by Abort from
    // another thread, so an abandoned page stops at once rather than at its time-out.
    CURLcode Perform() {
        if (aborted_ || !multi_)
            return CURLE_ABORTED_BY_CALLBACK;
        CURLM* multi = multi_.get();
        CURL* easy = handle_.get();
        if (curl_multi_add_handle(multi, easy) != CURLM_OK)
            return CURLE_FAILED_INIT;
        CURLcode result = CURLE_ABORTED_BY_CALLBACK;
        int running = 1;
        while (!aborted_) {
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            int left = 0;
            bool done = false;
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                    result = message->data.result;
                    done = true;
                }
            }
            if (done || running == 0)
                break;
            // libcurl shortens the wait to its own next time-out.
            curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
        }
        curl_multi_remove_handle(multi, easy);
        return aborted_ ? CURLE_ABORTED_BY_CALLBACK : result;
    }

    bool Configure(const ByteString& payload) {
        CURL* h = handle_.get();
        curl_easy_reset(h);
        bool ok = curl_easy_setopt(h, CURLOPT_URL, url_.c_str()) == CURLE_OK;
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        // An abort during a host lookup ends at once: libcurl leaves its resolver thread to
        // finish alone instead of joining it.
        curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, followRedirects_ ? 1L : 0L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, connectMs_);
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, totalMs_);
        // Once connected, no byte moving for the stall time gives up (libcurl's own low-speed
        // check averages over its window and gives up seconds late).
        curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &CurlRequestObject::OnConnected);
        curl_easy_setopt(h, CURLOPT_PREREQDATA, this);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &CurlRequestObject::OnProgress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        // An announced length past the cap fails at once (a HEAD answer only announces it);
        // the body callback holds the rest.
        if (method_ != "HEAD") {
            curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE,
                             static_cast<curl_off_t>(kMaxResponseBodyBytes));
        }
        // The environment's proxy variables do not apply: no proxy unless one was named.
        curl_easy_setopt(h, CURLOPT_PROXY, proxy_.c_str());
        if (!proxy_.empty() && !proxyUser_.empty()) {
            curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, proxyUser_.c_str());
            curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, proxyPassword_.c_str());
        }

        if (method_ == "HEAD") {
            curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        } else if (method_ == "POST" || !payload.empty()) {
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(payload.size()));
            curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, payload.data());
            if (method_ != "POST")
                curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method_.c_str());
        } else {
            curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        }

        curl_slist* list = nullptr;
        for (const Text& line : headers_)
            list = curl_slist_append(list, line.c_str());
        // libcurl adds neither its own Accept, nor "Expect: 100-continue", nor (through a
        // proxy) "Proxy-Connection": only ours go out, after Host and the proxy's credentials.
        list = curl_slist_append(list, "Accept:");
        list = curl_slist_append(list, "Expect:");
        list = curl_slist_append(list, "Proxy-Connection:");
        headerList_.reset(list);
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);

        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CurlRequestObject::OnBody);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &CurlRequestObject::OnHeader);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
        return ok && list != nullptr;
    }

    void ResetResponse() {
        body_ = ByteString();  // also gives back what a capped body had taken
        headerLines_.clear();
        status_ = 0;
    }

    void ByteMoved() { lastByte_ = Clock::now(); }

    // A new connection is ready to send a request (also after a redirect): the stall clock
    // starts here, connecting has a time-out of its own.
    static int OnConnected(void* self, char*, char*, int, int) {
        auto* object = static_cast<CurlRequestObject*>(self);
        object->connected_ = true;
        object->downloaded_ = 0;
        object->uploaded_ = 0;
        object->ByteMoved();
        return CURL_PREREQFUNC_OK;
    }

    // Called for every chunk and at least once a second while nothing arrives.
    static int OnProgress(void* self, curl_off_t, curl_off_t downloaded, curl_off_t,
                          curl_off_t uploaded) {
        auto* object = static_cast<CurlRequestObject*>(self);
        if (object->aborted_) {
            return 1;
        }
        if (!object->connected_) {
            return 0;
        }
        if (downloaded != object->downloaded_ || uploaded != object->uploaded_) {
            object->downloaded_ = downloaded;
            object->uploaded_ = uploaded;
            object->ByteMoved();
            return 0;
        }
        const auto silent = Clock::now() - object->lastByte_;
        return silent >= std::chrono::milliseconds(object->stallMs_) ? 1 : 0;  // 1: give up
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* self) {
        auto* object = static_cast<CurlRequestObject*>(self);
        ByteString& body = object->body_;
        const size_t bytes = size * count;
        if (bytes > kMaxResponseBodyBytes - body.size()) {
            return 0;  // a short count fails the exchange
        }
        // Grown by hand so that the buffer never outgrows the cap either.
        if (body.size() + bytes > body.capacity()) {
            body.reserve(std::min(kMaxResponseBodyBytes,
                                  std::max(body.size() + bytes, 2 * body.capacity())));
        }
        body.append(data, bytes);
        object->ByteMoved();
        return bytes;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
        auto* object = static_cast<CurlRequestObject*>(self);
        object->ByteMoved();
        Text line(data, size * count);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (line.rfind("HTTP/", 0) == 0) {
            // A new response (after a redirect, a proxy's CONNECT or a 100): only the last counts.
            object->headerLines_.clear();
        } else if (!line.empty()) {
            object->headerLines_.push_back(std::move(line));
        }
        return size * count;
    }

    std::unique_ptr<CURL, CurlDeleter> handle_;
    std::unique_ptr<CURLM, MultiDeleter> multi_;  // declared after handle_: cleaned up first
    std::atomic<bool> aborted_{false};
    std::unique_ptr<curl_slist, SlistDeleter> headerList_;
    long connectMs_ = kDefaultConnectMs;
    long stallMs_ = kDefaultStallMs;
    long totalMs_ = kDefaultTotalMs;
    bool connected_ = false;  // of the current request; the stall clock runs only then
    curl_off_t downloaded_ = 0;
    curl_off_t uploaded_ = 0;
    Clock::time_point lastByte_;
    Text proxy_;
    Text proxyUser_;
    Text proxyPassword_;
    Text method_ = "GET";
    Text url_;
    bool followRedirects_ = true;
    std::vector<Text> headers_;
    ByteString body_;
    std::vector<Text> headerLines_;
    int status_ = 0;
};

}  // namespace

std::shared_ptr<RequestObject> CreateCurlRequestObject() {
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!handle || !multi)
        return nullptr;
    return std::make_shared<CurlRequestObject>(handle.release(), multi.release());
}

}  // namespace djfetch
