#pragma once
// What every connection of one job shares: the request it sends and the limits it keeps.

#include <chrono>
#include <cstddef>
#include <string>

namespace djfetch {

class TlsShare;

struct ConnectionSettings {
    std::string url;
    std::string referer;      // empty: not sent
    std::string cookies;      // empty: not sent
    std::string userAgent;    // empty: libcurl sends none
    std::string ifRange;      // the file's validator for If-Range; empty: not sent
    TlsShare* tls = nullptr;  // the engine's trusted certificates and TLS sessions
    std::string caFile;       // certificates trusted instead of the system's; empty: those
    std::string proxy;        // the proxy every connection goes through; empty: none
    // The host caps the connections it serves: each asks for everything from its first byte on
    // (one that reaches its end goes on into a waiting neighbour instead of asking again) and
    // closes when done (an idle kept-alive one would hold one of the host's places).
    bool cappedHost = false;
    long connectTimeoutMs = 20000;
    std::chrono::milliseconds requestTimeout{20000};  // from the request to its first byte
    std::chrono::milliseconds stallTimeout{20000};    // silence allowed once bytes flow
    long receiveBufferBytes = 1 << 20;                // libcurl's receive buffer
    size_t writeBlockBytes = 128 << 10;               // bytes gathered before one pwrite
};

}  // namespace djfetch
