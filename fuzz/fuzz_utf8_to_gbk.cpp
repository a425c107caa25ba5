// Utf8ToGbk and GbkToUtf8: no zero bytes out, no growth, and a GBK text survives the round trip
// byte for byte except that each invalid byte comes back as '?'. The regular-expression object
// relies on that last property to map match offsets back into the GBK subject.
#include <string>

#include "fuzz_check.h"
#include "text/charset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = bytes.substr(0, bytes.find('\0'));

    const djfetch::Text gbk = djfetch::Utf8ToGbk(bytes);
    Check(gbk.find('\0') == std::string::npos);
    Check(gbk.size() <= text.size());

    const std::string utf8 = djfetch::GbkToUtf8(bytes);
    Check(utf8.find('\0') == std::string::npos);
    const djfetch::Text back = djfetch::Utf8ToGbk(utf8);
    Check(back.size() == text.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        Check(back[i] == text[i] || back[i] == '?');
    }
    return 0;
}
