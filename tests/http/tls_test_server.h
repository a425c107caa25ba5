#pragma once
// An https server on loopback with a fresh self-signed certificate for 127.0.0.1, which no
// verifying client may trust.

#include <memory>
#include <string>

namespace djfetch {

class TlsTestServer {
public:
    TlsTestServer();
    ~TlsTestServer();
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    bool Ok() const;
    std::string Url() const;  // "https://127.0.0.1:<port>/"
    // Fetches the page with verification off: proves the server itself answers.
    bool AnswersWithoutVerification() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace djfetch
