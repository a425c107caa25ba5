#pragma once
// A certificate authority made at run time for https tests: its certificate for the engine to
// trust, and server certificates for 127.0.0.1 that are good, expired, for another host or
// signed by nobody the engine trusts. Keys live in the test's scratch folder only.

#include <filesystem>
#include <memory>
#include <string>

namespace djfetch {

struct ServerCertificate {
    std::filesystem::path certFile;  // PEM
    std::filesystem::path keyFile;   // PEM, unencrypted
};

class TestAuthority {
public:
    enum class Kind {
        kGood,        // for 127.0.0.1, valid now, signed by the authority
        kExpired,     // as good, but its validity ended yesterday
        kOtherHost,   // valid and signed, but names another host only
        kSelfSigned,  // for 127.0.0.1, valid, signed by its own key
    };

    // Writes the authority's certificate to `folder`/ca.pem. Ok() is false when OpenSSL failed.
    explicit TestAuthority(const std::filesystem::path& folder);
    ~TestAuthority();
    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;

    bool Ok() const { return ok_; }
    const std::filesystem::path& CaFile() const { return caFile_; }

    // A new key and certificate of `kind`, written beside the authority's as `name`.pem and
    // `name`.key; empty paths when OpenSSL failed.
    ServerCertificate Issue(const std::string& name, Kind kind);

private:
    struct Keys;
    std::filesystem::path folder_;
    std::filesystem::path caFile_;
    std::unique_ptr<Keys> keys_;  // the authority's key and certificate
    bool ok_ = false;
    long serial_ = 1;  // the authority's own certificate is 1
};

}  // namespace djfetch
