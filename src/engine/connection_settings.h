#pragma once
// What every connection of one job shares: the request it sends and the limits it keeps.

#include <chrono>
#include <cstddef>
#include <string>

namespace djfetch {

class TlsShare;
class NetworkWatch;

struct ConnectionSettings {
    std::string url;
    std::string referer;      // empty: not sent
    std::string cookies;      // empty: not sent
    std::string userAgent;    // empty: libcurl sends none
    std::string ifRange;      // the file's validator for If-Range; empty: not sent
    TlsShare* tls = nullptr;  // the engine's trusted certificates and TLS sessions
    // The engine's clock and its view of the network; nullptr: the steady clock, no seams.
    const NetworkWatch* network = nullptr;
    std::string caFile;  // certificates trusted instead of the system's; empty: those
    std::string proxy;   // the proxy every connection goes through; empty: none
    // Each connection asks for everything from its first byte on (one that reaches its end
    // goes on into a waiting range instead of asking again), and closes when done instead of
    // staying open for the next (a host that caps connections counts idle ones too).
    bool openEnded = false;
    bool keepAlive = true;
    bool noRange = false;  // asks for the whole body: the server will not serve ranges
    long connectTimeoutMs = 20000;
    std::chrono::milliseconds requestTimeout{20000};  // from the request to its first byte
    std::chrono::milliseconds stallTimeout{20000};    // silence allowed once bytes flow
    long receiveBufferBytes = 1 << 20;                // libcurl's receive buffer
    size_t writeBlockBytes = 128 << 10;               // bytes gathered before one pwrite
};

}  // namespace djfetch
