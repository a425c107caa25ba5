#include "engine/tls_share.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

namespace djfetch {

// One CA file's certificates, loaded when its first https connection is set up; connections on
// any job thread take it.
struct TlsShare::Store {
    TlsShare* owner = nullptr;
    std::string caFile;  // empty: the system's, at libcurl's default places below
    std::string defaultFile;
    std::string defaultPath;
    std::once_flag loadOnce;
    X509_STORE* store = nullptr;  // null when it could not be loaded

    ~Store() { X509_STORE_free(store); }

    void Load() {
        X509_STORE* loaded = X509_STORE_new();
        if (!loaded) {
            return;
        }
        const std::string& file = caFile.empty() ? defaultFile : caFile;
        bool ok = !file.empty() && X509_STORE_load_file(loaded, file.c_str()) == 1;
        if (caFile.empty() && !defaultPath.empty()) {
            // A hashed folder is read one certificate at a time, as a chain needs it.
            ok = X509_STORE_load_path(loaded, defaultPath.c_str()) == 1 || ok;
        }
        if (!ok) {
            X509_STORE_free(loaded);
            return;
        }
        // As libcurl sets up its own store: a trusted certificate ends the chain where it
        // stands, even an intermediate one.
        X509_STORE_set_flags(loaded, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
        store = loaded;
    }
};

TlsShare::TlsShare(StoreLoaded storeLoaded, Handshaken handshaken)
    : storeLoaded_(std::move(storeLoaded)),
      handshaken_(std::move(handshaken)),
      share_(curl_share_init()) {
    if (!share_) {
        return;
    }
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &TlsShare::Lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &TlsShare::Unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

TlsShare::~TlsShare() {
    if (share_) {
        curl_share_cleanup(share_);
    }
}

void TlsShare::Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<TlsShare*>(self)->locks_[static_cast<size_t>(data)].lock();
}

void TlsShare::Unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<TlsShare*>(self)->locks_[static_cast<size_t>(data)].unlock();
}

TlsShare::Store& TlsShare::StoreFor(CURL* easy, const std::string& caFile) {
    std::lock_guard lock(storesMutex_);
    std::unique_ptr<Store>& store = stores_[caFile];
    if (!store) {
        store = std::make_unique<Store>();
        store->owner = this;
        store->caFile = caFile;
        char* defaultFile = nullptr;
        char* defaultPath = nullptr;
        curl_easy_getinfo(easy, CURLINFO_CAINFO, &defaultFile);
        curl_easy_getinfo(easy, CURLINFO_CAPATH, &defaultPath);
        store->defaultFile = defaultFile ? defaultFile : "";
        store->defaultPath = defaultPath ? defaultPath : "";
    }
    return *store;
}

void TlsShare::Apply(CURL* easy, const std::string& caFile) {
    if (share_) {
        curl_easy_setopt(easy, CURLOPT_SHARE, share_);
    }
    // libcurl would read and parse the whole bundle for every connection; it reads nothing now,
    // and each https connection's context is handed the one store instead (OnSslContext).
    curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &TlsShare::OnSslContext);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &StoreFor(easy, caFile));
}

bool TlsShare::Report(CURL* easy) const {
    if (!handshaken_) {
        return true;  // nobody asks
    }
    curl_tlssessioninfo* info = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_TLS_SSL_PTR, &info) != CURLE_OK || !info ||
        info->backend != CURLSSLBACKEND_OPENSSL || !info->internals) {
        return false;
    }
    handshaken_(SSL_session_reused(static_cast<SSL*>(info->internals)) == 1);
    return true;
}

CURLcode TlsShare::OnSslContext(CURL*, void* sslContext, void* data) {
    Store& store = *static_cast<Store*>(data);
    std::call_once(store.loadOnce, [&store] {
        store.Load();
        if (store.owner->storeLoaded_) {
            store.owner->storeLoaded_(store.caFile);
        }
    });
    if (!store.store) {
        return CURLE_SSL_CACERT_BADFILE;  // as libcurl says of a bundle it cannot read
    }
    // The context takes one reference and drops it when it goes; the share keeps its own.
    if (X509_STORE_up_ref(store.store) != 1) {
        return CURLE_OUT_OF_MEMORY;
    }
    SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(sslContext), store.store);
    return CURLE_OK;
}

}  // namespace djfetch
