#include "http/curl_request_object.h"

#include <curl/curl.h>

#include <algorithm>
#include <vector>

namespace djfetch {
namespace {

// Without "SetTimeouts" an object keeps time-outs of its own: a minute to connect, then
// half a minute without progress.
constexpr long kDefaultConnectMs = 60000;
constexpr long kDefaultStallMs = 30000;
constexpr long kMaxRedirects = 10;

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool HasLineBreak(const Text& text) {
    return text.find_first_of("\r\n") != Text::npos;
}

// libcurl escapes bytes above 127 itself but refuses a blank, which a browser sends as %20
// (a song ID typed with a blank, say).
Text EscapeBlanks(const Text& url) {
    Text escaped;
    for (char c : url)
        escaped += c == ' ' ? Text("%20") : Text(1, c);
    return escaped;
}

class CurlRequestObject final : public RequestObject {
public:
    explicit CurlRequestObject(CURL* handle) : handle_(handle) {}

    void SetTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs) override {
        // Name resolution and connecting are one phase for libcurl: it gets both budgets.
        connectMs_ = std::max<long>(1, static_cast<long>(std::max(resolveMs, 0)) +
                                           static_cast<long>(std::max(connectMs, 0)));
        stallMs_ = std::max<long>(1, std::max(sendMs, receiveMs));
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
        url_ = EscapeBlanks(url);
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
        if (curl_easy_perform(handle_.get()) != CURLE_OK) {
            ResetResponse();  // a failed exchange leaves nothing half-read behind
            return;
        }
        long status = 0;
        curl_easy_getinfo(handle_.get(), CURLINFO_RESPONSE_CODE, &status);
        status_ = static_cast<int>(status);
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
    bool Configure(const ByteString& payload) {
        CURL* h = handle_.get();
        curl_easy_reset(h);
        bool ok = curl_easy_setopt(h, CURLOPT_URL, url_.c_str()) == CURLE_OK;
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, followRedirects_ ? 1L : 0L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, connectMs_);
        // "No progress for that long" gives up; a transfer that keeps moving is never cut.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, std::max<long>(1, (stallMs_ + 999) / 1000));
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
        body_.clear();
        headerLines_.clear();
        status_ = 0;
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* self) {
        static_cast<CurlRequestObject*>(self)->body_.append(data, size * count);
        return size * count;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
        auto* object = static_cast<CurlRequestObject*>(self);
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
    std::unique_ptr<curl_slist, SlistDeleter> headerList_;
    long connectMs_ = kDefaultConnectMs;
    long stallMs_ = kDefaultStallMs;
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
    CURL* handle = curl_easy_init();
    if (handle == nullptr)
        return nullptr;
    return std::make_shared<CurlRequestObject>(handle);
}

}  // namespace djfetch
