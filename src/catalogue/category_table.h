#pragma once
// The ten music categories of the site: the item the user picks and the path of its list page.
// Core-only: the texts are GBK, like every text of the core.

#include <array>
#include <string_view>

#include "app/site_config.h"
#include "text/text.h"

namespace djfetch {

struct Category {
    std::string_view name;  // the combo box item
    std::string_view path;  // list page, relative to the site base URL; ends in "/"
};

inline constexpr int kCategoryCount = 10;

// Indexed by the position of the item in the category combo box.
extern const std::array<Category, kCategoryCount> CategoryTable;

// The site base URL followed by the category's path; empty for an index outside 0 to 9.
Text CategoryPageUrl(const SiteConfig& config, int index);

}  // namespace djfetch
