#include "http/request_url.h"

namespace djfetch {
namespace {

bool EdgeByte(unsigned char c) {
    return c <= 0x20;
}

bool DroppedInside(char c) {
    return c == '\t' || c == '\n' || c == '\r';
}

bool EscapedInPath(unsigned char c) {
    return c < 0x21 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '^' || c == '`' ||
           c == '{' || c == '}';
}

bool EscapedInQuery(unsigned char c) {
    return c < 0x21 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\'';
}

void AppendEscaped(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
}

}  // namespace

std::string RequestUrl(std::string_view url) {
    size_t first = 0;
    size_t last = url.size();
    while (first < last && EdgeByte(static_cast<unsigned char>(url[first]))) {
        ++first;
    }
    while (last > first && EdgeByte(static_cast<unsigned char>(url[last - 1]))) {
        --last;
    }
    url = url.substr(first, last - first);
    url = url.substr(0, url.find('#'));  // a browser never sends the fragment

    std::string out;
    out.reserve(url.size() + 16);
    // Scheme and host pass as they are: the path starts at the first '/', '\' or '?' after
    // "://" (or after the start for a URL without a scheme).
    const size_t scheme = url.find("://");
    const size_t hostStart = scheme == std::string_view::npos ? 0 : scheme + 3;
    // A URL with no '/', '\' or '?' after the host is all host, copied whole apart from dropped
    // tabs and line breaks.
    size_t pathStart = url.find_first_of("/\\?", hostStart);
    if (pathStart == std::string_view::npos) {
        pathStart = url.size();
    }
    bool query = false;
    for (size_t i = 0; i < url.size(); ++i) {
        const char c = url[i];
        if (DroppedInside(c)) {
            continue;
        }
        if (i < pathStart) {
            out += c;
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        if (!query && c == '?') {
            query = true;
            out += c;
        } else if (!query && c == '\\') {
            out += '/';
        } else if (query ? EscapedInQuery(byte) : EscapedInPath(byte)) {
            AppendEscaped(out, byte);
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace djfetch
