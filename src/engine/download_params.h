#pragma once
// The record that describes one download job. The window fills the four per-job members
// (blockSize, sourceUrl, savePath, threadCount); the rest keep their defaults.

#include <cstdint>

#include "text/text.h"

namespace djfetch {

// Login kept for sources that ask for one (the password is a setting, not a secret). The engine
// fetches only http and https, and sends no login there.
inline constexpr char kDefaultLoginName[] = "anonymous";
inline constexpr char kDefaultLoginPassword[] = "djfetch@localhost";

// File types the engine accepts without asking, "|"-separated. The engine never asks, so the
// list is informational.
inline constexpr char kDefaultExtensionList[] = ".exe|.rar|.zip|.gif|.jpg|.mp3|.rm";

struct DownloadParams {
    int32_t blockSize = 1;  // smallest write block (the engine's is 128 KiB or more)
    Text sourceUrl;         // what to fetch
    Text savePath;          // folder, separator, file name (GB18030)
    Text loginName = kDefaultLoginName;
    Text loginPassword = kDefaultLoginPassword;
    int32_t threadCount = 1;  // connections; below 1 means 1, above the cap is capped
    int32_t retryLimit = 0;   // extra retries per range on top of the engine's own
    int32_t connectTimeoutMs = 20000;
    int32_t requestTimeoutMs = 20000;  // time to the first response byte
    int32_t stallTimeoutMs = 20000;    // a connection silent this long is retried
    int32_t retryDelayMs = 1000;       // first back-off step
    int32_t minSegmentBytes = 20480;   // no connection is given a range smaller than this
    int32_t receiveBufferKib = 1024;   // libcurl receive buffer, in KiB
    int64_t resumeOffset = 0;          // 8 bytes; reserved, always 0
    Text referer;                      // sent as Referer when not empty
    int32_t replaceExisting = 1;       // 1: an existing file of the same name is replaced
    Text extensionList = kDefaultExtensionList;
    Text cookies;    // sent as Cookie when not empty
    Text userAgent;  // sent as User-Agent when not empty
    // A PEM file of the certificates trusted for https instead of the system's (tests give
    // their own authority); empty: the system's.
    Text caFile;
    // The proxy for this job (tests); empty: the one the environment names, as for libcurl.
    Text proxy;
};

}  // namespace djfetch
