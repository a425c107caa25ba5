// MergeCookies: never crashes, writes the same text into its first argument, and leaves no
// blanks but those of its separators, no deleted pair and no repeated pair.
#include <fuzzer/FuzzedDataProvider.h>

#include <set>

#include "fuzz_check.h"
#include "http/header_cookie.h"
#include "text/text_primitives.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    djfetch::Text oldCookies = input.ConsumeRandomLengthString(256);
    djfetch::Text newCookies = input.ConsumeRemainingBytesAsString();

    const djfetch::Text merged = djfetch::MergeCookies(oldCookies, newCookies);
    Check(merged == oldCookies);
    Check(newCookies.find(' ') == std::string::npos && newCookies.find('\t') == std::string::npos);

    std::set<djfetch::Text> seen;
    for (const djfetch::Text& pair : djfetch::Split(merged, "; ")) {
        Check(pair.find(' ') == std::string::npos);
        Check(pair.size() < 8 || pair.compare(pair.size() - 8, 8, "=deleted") != 0);
        Check(seen.insert(pair).second);
    }
    return 0;
}
