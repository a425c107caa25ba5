#pragma once
// How a URL is handed to libcurl, by the page fetch and the download engine alike: the bytes a
// browser sends for it, so every request reaches the host a browser's would.

#include <string>
#include <string_view>

namespace djfetch {

// The URL as a browser sends it: blanks and control bytes at either end dropped, tabs and
// line breaks inside dropped, a backslash in the path read as '/', the fragment ('#' on) left
// out, and in the path and query every byte libcurl refuses or a browser escapes (controls,
// blank, '"', '<', '>', bytes from 0x7F on; '^', '`', '{', '}' in the path; '\'' in the
// query) written as %XX. The scheme and host stay as they are, and so does every '%'.
std::string RequestUrl(std::string_view url);

}  // namespace djfetch
