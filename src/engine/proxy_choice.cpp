/*
 * Chooses the proxy for a URL from environment variables, read through the caller's reader, and
 * checks the URL's host against the no_proxy list. ProxyFromEnvironment tries the scheme's own
 * variables, then all_proxy, and parses the host only once a proxy was found. Names are compared
 * in lower case as domain suffixes. Addresses are turned into bytes with inet_pton and compared
 * bit by bit with addresses or address/bits ranges.
 */
#include "engine/proxy_choice.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>
#include <vector>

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
    // Without "://", the host is taken from the start of the text.
    start = start == std::string::npos ? 0 : start + 3;
    const size_t end = url.find_first_of("/?#", start);
    std::string_view authority(url.data() + start,
                               (end == std::string::npos ? url.size() : end) - start);
    // Everything up to the last '@' is login text. For example, "user@host:8080" leaves
    // "host:8080".
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    if (!authority.empty() && authority.front() == '[') {
        // For "[fd00::1]:443" the host is "fd00::1"; the colons inside the brackets are not a
        // port.
        return Lower(authority.substr(1, authority.find(']') - 1));
    }
    // For "Example.COM:8080", the host is "example.com".
    return Lower(authority.substr(0, authority.find(':')));
}

// An IP address as bytes (4 for IPv4, 16 for IPv6); nullopt when `text` is none.
std::optional<std::vector<unsigned char>> AddressBytes(const std::string& text) {
    // The buffer fits an IPv6 address, so it holds either result. Only the first four bytes are
    // kept for IPv4.
    unsigned char bytes[sizeof(in6_addr)];
    if (inet_pton(AF_INET, text.c_str(), bytes) == 1) {
        return std::vector<unsigned char>(bytes, bytes + sizeof(in_addr));
    }
    if (inet_pton(AF_INET6, text.c_str(), bytes) == 1) {
        return std::vector<unsigned char>(bytes, bytes + sizeof(in6_addr));
    }
    return std::nullopt;
}

// The address `host` lies in `entry`: an address, or a range written address/bits.
bool InRange(const std::vector<unsigned char>& host, std::string_view entry) {
    const size_t slash = entry.find('/');
    std::string text(entry.substr(0, slash));
    if (text.size() > 2 && text.front() == '[' && text.back() == ']') {
        text = text.substr(1, text.size() - 2);
    }
    const auto network = AddressBytes(text);
    // An entry of the other family never matches, e.g. an IPv6 range for an IPv4 host.
    if (!network || network->size() != host.size()) {
        return false;
    }
    size_t bits = host.size() * 8;
    if (slash != std::string_view::npos) {
        const std::string_view digits = entry.substr(slash + 1);
        // Allowing at most three digits keeps stoul from overflowing or throwing. An empty or
        // non-numeric prefix rejects the entry.
        if (digits.empty() || digits.size() > 3 ||
            !std::all_of(digits.begin(), digits.end(),
                         [](char c) { return c >= '0' && c <= '9'; })) {
            return false;
        }
        bits = std::stoul(std::string(digits));
        // A prefix longer than the address (over 32 or 128 bits) matches nothing.
        if (bits > host.size() * 8) {
            return false;
        }
    }
    for (size_t i = 0; i < host.size() && bits > 0; ++i) {
        const size_t take = std::min<size_t>(bits, 8);
        const auto mask = static_cast<unsigned char>(0xff << (8 - take));
        if ((host[i] & mask) != ((*network)[i] & mask)) {
            return false;
        }
        bits -= take;
    }
    return true;
}

bool Bypassed(const std::string& host, std::string_view list) {
    // An address is matched only by addresses and ranges, a name only by names: "10.0.0.1"
    // is no domain suffix of anything.
    const auto address = AddressBytes(host);
    while (!list.empty()) {
        // Entries are split at commas, blanks or tabs. An empty entry between two separators
        // matches nothing.
        const size_t stop = list.find_first_of(", \t");
        std::string_view entry = list.substr(0, stop);
        list.remove_prefix(stop == std::string_view::npos ? list.size() : stop + 1);
        if (entry == "*") {
            return true;
        }
        if (address) {
            if (InRange(*address, entry)) {
                return true;
            }
            continue;
        }
        // Leading dots are dropped, so ".example.com" matches like "example.com".
        while (!entry.empty() && entry.front() == '.') {
            entry.remove_prefix(1);
        }
        if (entry.empty() || entry.size() > host.size()) {
            continue;
        }
        // The host is already lower case from HostOf. For the entry "example.com", "a.example.com"
        // matches because a dot comes before the suffix; "badexample.com" does not.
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
    // Any scheme other than https, including a URL without "://", uses http_proxy.
    const std::string scheme = Lower(url.substr(0, url.find("://")));
    const auto first = [&read](std::initializer_list<const char*> names) -> const char* {
        for (const char* name : names) {
            // A variable set to empty text counts as unset, and the next name is tried.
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
    // The no_proxy list is read only once a proxy was found. A host it names gets empty text,
    // meaning no proxy.
    if (const char* noProxy = first({"no_proxy", "NO_PROXY"});
        noProxy && Bypassed(HostOf(url), noProxy)) {
        return {};
    }
    return proxy;
}

}  // namespace djfetch
