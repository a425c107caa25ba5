#include "engine/curl_handles.h"

#include <mutex>

namespace djfetch {

void EnsureCurlGlobalInit() {
    // libcurl asks for its global set-up before the first handle; it stays for the process.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace djfetch
