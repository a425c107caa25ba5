/*
 * Builds a throwaway certificate authority with OpenSSL. The constructor makes a P-256 key and a
 * self-signed CA certificate, valid from a day ago for 30 days, and writes it as PEM; Issue then
 * makes a fresh key for each call and a leaf certificate signed by that authority, or by the
 * leaf's own key, and writes the certificate and key as PEM files. MakeCertificate fills in
 * version, serial, validity, names and extensions and signs; AddExtension and WritePem are its
 * helpers. Issue gives empty paths unless the constructor succeeded, and serial numbers count up
 * from 2.
 */
#include "test_authority.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace djfetch {
namespace {

// Deleters let unique_ptr release OpenSSL objects with OpenSSL's own free functions.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Day offsets are scaled to seconds for X509_gmtime_adj: -1 day becomes -86400 s from now.
constexpr long kDay = 24 * 60 * 60;

// Parses OpenSSL's extension text, such as "critical,CA:TRUE", and appends the result; false when
// parsing or adding fails.
bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The context ties the issuer to the subject certificate; with no config database, each value
    // must stand on its own.
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) {
        return false;
    }
    // -1 appends at the end; X509_add_ext keeps its own copy, so ours is freed whether or not it
    // was added.
    const bool added = X509_add_ext(cert, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// A certificate for `key` named `commonName`, signed by `issuerKey` under `issuer`'s name (its
// own when `issuer` is null), valid from `fromDays` to `toDays` days from now.
Cert MakeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
                     long serial, long fromDays, long toDays, const char* altNames, bool ca) {
    // Version field 2 is X.509 v3, which extensions require.
    Cert cert(X509_new());
    if (!cert || X509_set_version(cert.get(), 2) != 1 ||
        ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial) != 1 ||
        !X509_gmtime_adj(X509_getm_notBefore(cert.get()), fromDays * kDay) ||
        !X509_gmtime_adj(X509_getm_notAfter(cert.get()), toDays * kDay) ||
        X509_set_pubkey(cert.get(), key) != 1) {
        return nullptr;
    }
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // With no issuer, the certificate names itself as issuer, so issuerKey must then be its own
    // key.
    X509* signer = issuer ? issuer : cert.get();
    if (X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) != 1) {
        return nullptr;
    }
    // An authority gets critical CA:TRUE with certificate and CRL signing; a leaf gets CA:FALSE,
    // the alt names and serverAuth.
    const bool extended =
        ca ? AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE") &&
                 AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign")
           : AddExtension(cert.get(), signer, NID_basic_constraints, "CA:FALSE") &&
                 AddExtension(cert.get(), signer, NID_subject_alt_name, altNames) &&
                 AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    // X509_sign returns the signature length, so zero or less is failure.
    if (!extended || X509_sign(cert.get(), issuerKey, EVP_sha256()) <= 0) {
        return nullptr;
    }
    return cert;
}

// Writes the certificate when one is given, otherwise the unencrypted key; BIO_free is checked so
// a failed close also counts as failure.
bool WritePem(const std::filesystem::path& file, X509* cert, EVP_PKEY* key) {
    BIO* out = BIO_new_file(file.c_str(), "w");
    if (!out) {
        return false;
    }
    const bool written =
        cert ? PEM_write_bio_X509(out, cert) == 1
             : PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    return BIO_free(out) == 1 && written;
}

}  // namespace

// Defined here so OpenSSL types stay out of the header.
struct TestAuthority::Keys {
    Key key;
    Cert cert;
};

// ok_ stays false on any failure below.
TestAuthority::TestAuthority(const std::filesystem::path& folder)
    : folder_(folder), caFile_(folder / "ca.pem"), keys_(std::make_unique<Keys>()) {
    keys_->key.reset(EVP_EC_gen("P-256"));
    if (!keys_->key) {
        return;
    }
    // Serial 1, self-signed, valid from one day ago to 30 days ahead.
    keys_->cert = MakeCertificate(keys_->key.get(), "djfetch test authority", nullptr,
                                  keys_->key.get(), 1, -1, 30, nullptr, true);
    ok_ = keys_->cert && WritePem(caFile_, keys_->cert.get(), nullptr);
}

TestAuthority::~TestAuthority() = default;

ServerCertificate TestAuthority::Issue(const std::string& name, Kind kind) {
    Key key(EVP_EC_gen("P-256"));
    if (!ok_ || !key) {
        return {};
    }
    const bool expired = kind == Kind::kExpired;
    const bool self = kind == Kind::kSelfSigned;
    const char* altNames = kind == Kind::kOtherHost ? "DNS:other.invalid" : "IP:127.0.0.1";
    Cert cert = MakeCertificate(key.get(), "127.0.0.1", self ? nullptr : keys_->cert.get(),
                                self ? key.get() : keys_->key.get(), ++serial_, expired ? -3 : -1,
                                expired ? -1 : 30, altNames, false);
    // Files go in the authority's folder; opening with "w" replaces any earlier file of that name.
    ServerCertificate files{folder_ / (name + ".pem"), folder_ / (name + ".key")};
    if (!cert || !WritePem(files.certFile, cert.get(), nullptr) ||
        !WritePem(files.keyFile, nullptr, key.get())) {
        return {};
    }
    return files;
}

}  // namespace djfetch
