/*
 * Maps each category combo-box item to the path of its list page, and builds that page's full URL
 * by appending the path to the site base URL.
 */
#include "catalogue/category_table.h"

namespace djfetch {

const std::array<Category, kCategoryCount> CategoryTable = {{
    {"慢摇串烧", "myxc/"},
    {"现场舞曲", "xc/"},
    {"中文舞曲", "zw/"},
    {"电音嗨曲", "top/dianyindj/"},
    {"慢歌音乐", "top/mangeyinyue/"},
    {"酒吧CLUB", "club/"},
    {"英文CLUB", "ywclub/"},
    {"慢摇舞曲", "my/"},
    {"英文disco", "yw/"},
    {"交谊舞曲", "jy/"},
}};

Text CategoryPageUrl(const SiteConfig& config, int index) {
    // An index outside 0 to 9 gives an empty URL instead of reading past the table.
    if (index < 0 || index >= kCategoryCount) {
        return Text();
    }
    // Example: index 2 gives the site base URL followed by "zw/".
    return config.siteBaseUrl + Text(CategoryTable[static_cast<size_t>(index)].path);
}

}  // namespace djfetch
