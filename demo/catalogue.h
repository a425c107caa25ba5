#pragma once
// The demo site's tracks: ten categories of generated, deterministic songs with Chinese names,
// and the media path of every song. Nothing is stored; everything follows from the song ID.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "demo_site.h"

namespace djfetch::demo {

struct Category {
    std::string name;  // the combo-box item, UTF-8
    std::string path;  // list-page path, e.g. "top/dianyindj/"
    int64_t firstId = 0;
    int trackCount = 0;
    bool english = false;
};

const std::vector<Category>& Categories();

// The category holding song `id`, or -1.
int CategoryOfSong(int64_t id);

std::string SongName(int64_t id);  // UTF-8; may hold a little markup, as the real lists do

// Finds songs by media path (the UTF-8 bytes between the play page's markers).
class MediaIndex {
public:
    MediaIndex();
    std::optional<int64_t> SongOfPath(const std::string& path) const;

private:
    std::unordered_map<std::string, int64_t> songs_;
};

}  // namespace djfetch::demo
