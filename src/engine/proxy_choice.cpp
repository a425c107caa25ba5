#include "engine/proxy_choice.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace djfetch {
namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The host of an http(s) URL, lower case, without brackets, port or login.
std::string HostOf(const std::string& url) {
    size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    const size_t end = url.find_first_of("/?#", start);
    std::string_view authority(url.data() + start,
                               (end == std::string::npos ? url.size() : end) - start);
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    if (!authority.empty() && authority.front() == '[') {
        return Lower(authority.substr(1, authority.find(']') - 1));
    }
    return Lower(authority.substr(0, authority.find(':')));
}

bool Bypassed(const std::string& host, std::string_view list) {
    while (!list.empty()) {
        const size_t stop = list.find_first_of(", \t");
        std::string_view entry = list.substr(0, stop);
        list.remove_prefix(stop == std::string_view::npos ? list.size() : stop + 1);
        if (entry == "*") {
            return true;
        }
        while (!entry.empty() && entry.front() == '.') {
            entry.remove_prefix(1);
        }
        if (entry.empty() || entry.size() > host.size()) {
            continue;
        }
        const std::string name = Lower(entry);
        // The host itself, or a name inside the domain.
        if (host.compare(host.size() - name.size(), name.size(), name) == 0 &&
            (host.size() == name.size() || host[host.size() - name.size() - 1] == '.')) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string ProxyFromEnvironment(const std::string& url, const EnvironmentReader& read) {
    const std::string scheme = Lower(url.substr(0, url.find("://")));
    const auto first = [&read](std::initializer_list<const char*> names) -> const char* {
        for (const char* name : names) {
            if (const char* value = read(name); value && *value) {
                return value;
            }
        }
        return nullptr;
    };
    // Only the lower-case name for http: a CGI program gets the request's Proxy header as
    // HTTP_PROXY.
    const char* proxy =
        scheme == "https" ? first({"https_proxy", "HTTPS_PROXY"}) : first({"http_proxy"});
    if (!proxy) {
        proxy = first({"all_proxy", "ALL_PROXY"});
    }
    if (!proxy) {
        return {};
    }
    if (const char* noProxy = first({"no_proxy", "NO_PROXY"});
        noProxy && Bypassed(HostOf(url), noProxy)) {
        return {};
    }
    return proxy;
}

}  // namespace djfetch
