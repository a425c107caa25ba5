#pragma once
// What every https connection of one engine shares, so a host's TLS is paid once and not per
// connection: the trusted certificates, loaded and parsed once per CA file, and the TLS
// sessions, which later connections to a host resume instead of a full handshake.
// Verification of the certificate and the host name stays with libcurl, on.

#include <curl/curl.h>
#include <openssl/x509.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace djfetch {

class TlsShare {
public:
    // Told of every CA store this share loads, with the file it came from (empty: the
    // system's); for tests, which count the loads.
    using StoreLoaded = std::function<void(const std::string& caFile)>;

    // Told of every TLS connection once it answers: whether it resumed a session (tests).
    using Handshaken = std::function<void(bool resumed)>;

    explicit TlsShare(StoreLoaded storeLoaded = nullptr, Handshaken handshaken = nullptr);
    ~TlsShare();
    TlsShare(const TlsShare&) = delete;
    TlsShare& operator=(const TlsShare&) = delete;

    // Makes `easy` resume this engine's TLS sessions and trust the store of `caFile` (empty:
    // the system's CA store, where libcurl would look). A store is loaded when its first https
    // connection is set up, once. `easy` must go before the share.
    void Apply(CURL* easy, const std::string& caFile);

    // Tells the seam whether the TLS connection of `easy` resumed a session; false when it
    // has no TLS connection (yet), so the caller asks again later.
    bool Report(CURL* easy) const;

private:
    struct Store;
    static CURLcode OnSslContext(CURL* easy, void* sslContext, void* store);
    static void Lock(CURL* easy, curl_lock_data data, curl_lock_access access, void* self);
    static void Unlock(CURL* easy, curl_lock_data data, void* self);
    Store& StoreFor(CURL* easy, const std::string& caFile);

    StoreLoaded storeLoaded_;
    Handshaken handshaken_;
    CURLSH* share_ = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;  // one per kind of shared data
    std::mutex storesMutex_;                             // guards stores_
    std::map<std::string, std::unique_ptr<Store>> stores_;
};

}  // namespace djfetch
