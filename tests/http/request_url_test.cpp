// The URL handed to libcurl: what a browser sends for what the page or the user wrote, and
// always something libcurl's own parser takes.

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "http/request_url.h"

namespace djfetch {
namespace {

// Whether libcurl's parser takes `url` as it is (no escaping or space allowance of its own).
bool CurlTakes(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
    return handle && curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
}

TEST(RequestUrlTest, WritesWhatABrowserSends) {
    const struct {
        const char* written;
        const char* sent;
    } cases[] = {
        {"http://h/a.mp4", "http://h/a.mp4"},
        {"http://h/Hit Mix.mp4", "http://h/Hit%20Mix.mp4"},
        {"http://h/a.mp4?name=x y", "http://h/a.mp4?name=x%20y"},
        // Already escaped, or a '%' that escapes nothing: left alone, as a browser does.
        {"http://h/Hit%20Mix.mp4", "http://h/Hit%20Mix.mp4"},
        {"http://h/100%.mp4", "http://h/100%.mp4"},
        // The fragment is never sent; a '#' after an escaped one is no fragment.
        {"http://h/a b.mp4#t=10 s", "http://h/a%20b.mp4"},
        {"http://h/a%23b.mp4", "http://h/a%23b.mp4"},
        // Blanks and controls at the ends go, tabs and line breaks inside too.
        {"  http://h/a.mp4 \r\n", "http://h/a.mp4"},
        {"http://h/a\t.m\np4", "http://h/a.mp4"},
        // Other bytes libcurl refuses or a browser escapes, by part.
        {"http://h/a\"<>^`{}|.mp4", "http://h/a%22%3C%3E%5E%60%7B%7D|.mp4"},
        {"http://h/a.mp4?q='^`{}", "http://h/a.mp4?q=%27^`{}"},
        {"http://h/a\x01\x7f.mp4", "http://h/a%01%7F.mp4"},
        // GBK bytes of a song name: every byte from 0x80 on, as the page's encoding has it.
        {"http://h/\xb8\xe8.mp4", "http://h/%B8%E8.mp4"},
        // A backslash in the path is a '/', in the query it stays.
        {"http://h\\dir\\a.mp4?p=\\", "http://h/dir/a.mp4?p=\\"},
        // The host and port stay as written.
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"https://user@h:1/a b?c d", "https://user@h:1/a%20b?c%20d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(RequestUrl(c.written), c.sent);
    }
}

TEST(RequestUrlTest, LibcurlTakesWhatItRefusedBefore) {
    for (const char* written : {"http://h/Hit Mix.mp4", "http://h/a.mp4?x=a b", "http://h/\x01.mp4",
                                "http://h/a b#c d"}) {
        SCOPED_TRACE(written);
        EXPECT_TRUE(CurlTakes(RequestUrl(written)));
    }
}

}  // namespace
}  // namespace djfetch
