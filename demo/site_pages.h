#pragma once
// The demo site's HTML, generated from the catalogue: the home page, the ten category list
// pages (one table cell per track) and the play pages whose script names the media file.

#include <cstdint>
#include <string>

namespace djfetch::demo {

std::string HomePage();
std::string CategoryPage(int categoryIndex);  // empty for an unknown index
std::string PlayPage(int64_t id);             // empty when the catalogue has no such song

}  // namespace djfetch::demo
