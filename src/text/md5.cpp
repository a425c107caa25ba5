/*
 * Hashes bytes through OpenSSL's EVP interface and writes the digest as hex. HashHex maps an
 * algorithm identifier to an EVP digest, runs init, update and final on a fresh context that its
 * unique_ptr frees, and checks the caller's expected length. Md5Hex calls it for 16 bytes, lowers
 * the case unless upper case is asked for, and can keep only the middle sixteen digits.
 */
#include "text/md5.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace djfetch {

namespace {

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextDeleter>;

// The digest for an algorithm identifier of the Windows cryptography service, or null.
const EVP_MD* DigestFor(unsigned algorithmId) {
    switch (algorithmId) {
        case kAlgorithmMd5:
            return EVP_md5();
        default:
            return nullptr;
    }
}

}  // namespace

Text HashHex(std::string_view data, unsigned algorithmId, int digestLength) {
    const EVP_MD* digest = DigestFor(algorithmId);
    if (digest == nullptr || digestLength <= 0) {
        return {};
    }
    DigestContext context(EVP_MD_CTX_new());
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int valueLength = 0;
    if (!context || EVP_DigestInit_ex(context.get(), digest, nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), data.data(), data.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), value, &valueLength) != 1) {
        return {};
    }
    // A buffer shorter than the digest cannot receive it; a longer one is only partly filled.
    if (static_cast<unsigned>(digestLength) < valueLength) {
        return {};
    }
    static constexpr char kDigits[] = "0123456789ABCDEF";
    Text hex;
    hex.reserve(2 * valueLength);
    for (unsigned i = 0; i < valueLength; ++i) {
        // The high nibble comes first, so byte 0x3A gives "3A".
        hex.push_back(kDigits[value[i] >> 4]);
        hex.push_back(kDigits[value[i] & 0x0F]);
    }
    return hex;
}

Text Md5Hex(std::string_view data, std::optional<bool> upperCase, std::optional<bool> shortForm) {
    // MD5 gives 16 bytes, so success yields 32 digits, while any failure yields empty text that
    // both later steps leave empty.
    Text hex = HashHex(data, kAlgorithmMd5, 16);
    if (!upperCase.value_or(false)) {
        std::transform(hex.begin(), hex.end(), hex.begin(), [](char c) {
            return (c >= 'A' && c <= 'F') ? static_cast<char>(c + 32) : c;
        });
    }
    if (shortForm.value_or(false) && !hex.empty()) {
        // These are digits 8 to 23 of the 32, the digest's bytes 4 to 11.
        return hex.substr(8, 16);
    }
    return hex;
}

}  // namespace djfetch
