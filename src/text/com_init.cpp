#include "text/com_init.h"

#include <curl/curl.h>

#include <mutex>

namespace djfetch {

namespace {

thread_local int comInitBalance = 0;

// libcurl's global set-up is not thread-safe and must run before any handle exists; every
// request and every regular-expression object passes through ComInit first.
void EnsureCurlGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

}  // namespace

void ComInit() {
    EnsureCurlGlobalInit();
    ++comInitBalance;
}

void ComUninit() {
    --comInitBalance;
}

int ComInitBalance() {
    return comInitBalance;
}

}  // namespace djfetch
