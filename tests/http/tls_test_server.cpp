#include "tls_test_server.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace djfetch {
namespace {

// These deleters let unique_ptr free the OpenSSL objects and close the files on every early return
// of WriteSelfSigned.
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct FileCloser {
    void operator()(FILE* file) const { fclose(file); }
};

// Writes a key and a self-signed certificate for 127.0.0.1, valid for an hour.
bool WriteSelfSigned(const std::string& certPath, const std::string& keyPath) {
    std::unique_ptr<EVP_PKEY, KeyDeleter> key(EVP_EC_gen("P-256"));
    std::unique_ptr<X509, CertDeleter> cert(X509_new());
    if (!key || !cert)
        return false;
    // Version numbers count from zero, so 2 marks an X.509 v3 certificate, which is needed to
    // carry the subjectAltName extension added below.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // The certificate is valid from now for 3600 seconds.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Using the subject as the issuer is what makes the certificate self-signed.
    X509_set_issuer_name(cert.get(), name);
    X509_EXTENSION* san =
        X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, "IP:127.0.0.1");
    if (san == nullptr)
        return false;
    X509_add_ext(cert.get(), san, -1);
    X509_EXTENSION_free(san);
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0)
        return false;

    std::unique_ptr<FILE, FileCloser> certFile(fopen(certPath.c_str(), "w"));
    std::unique_ptr<FILE, FileCloser> keyFile(fopen(keyPath.c_str(), "w"));
    // The checks short-circuit, so nothing is written when either file fails to open.
    return certFile && keyFile && PEM_write_X509(certFile.get(), cert.get()) == 1 &&
           PEM_write_PrivateKey(keyFile.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) ==
               1;
}

}  // namespace

class TlsTestServer::Impl {
public:
    Impl() {
        // mkdtemp replaces the XXXXXX in place, so afterwards pattern holds the path of the
        // created directory.
        char pattern[] = "/tmp/djfetch-tls-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        directory_ = pattern;
        const std::string cert = directory_ + "/cert.pem";
        const std::string key = directory_ + "/key.pem";
        if (!WriteSelfSigned(cert, key))
            return;
        server_ = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
        if (!server_->is_valid())
            return;
        server_->Get("/", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("secret page", "text/plain");
        });
        // Binding to any port lets several servers run side by side. A failed bind gives a port of
        // zero or below.
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ <= 0)
            return;
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        // The busy wait ensures the constructor returns only once the listener is running, so a
        // test cannot connect before it.
        while (!server_->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    ~Impl() {
        // The thread is joinable only when every setup step succeeded. stop must come first, or
        // listen_after_bind never returns and join blocks.
        if (thread_.joinable()) {
            server_->stop();
            thread_.join();
        }
        if (!directory_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(directory_, ignored);
        }
    }

    // Starting the thread is the last setup step, so a joinable thread means that every earlier
    // step worked.
    bool Ok() const { return thread_.joinable(); }
    int Port() const { return port_; }

private:
    std::string directory_;
    std::unique_ptr<httplib::SSLServer> server_;
    int port_ = 0;
    std::thread thread_;
};

TlsTestServer::TlsTestServer() : impl_(std::make_unique<Impl>()) {}
TlsTestServer::~TlsTestServer() = default;

bool TlsTestServer::Ok() const {
    return impl_->Ok();
}

std::string TlsTestServer::Url() const {
    return "https://127.0.0.1:" + std::to_string(impl_->Port()) + "/";
}

bool TlsTestServer::AnswersWithoutVerification() const {
    httplib::SSLClient client("127.0.0.1", impl_->Port());
    // With verification off the self-signed certificate is accepted. This separates a broken
    // server from a refused certificate.
    client.enable_server_certificate_verification(false);
    auto result = client.Get("/");
    return result && result->status == 200 && result->body == "secret page";
}

}  // namespace djfetch
