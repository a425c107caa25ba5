/*
 * Generates a fixed catalogue of songs from integer IDs alone: each category owns a run of IDs
 * spaced kIdStep apart, and a song's name and media path are computed by seeding a Picker with its
 * ID. CategoryOfSong maps an ID back to its category, which SongName and MediaPathOfSong use to
 * choose English or Chinese word pools and a path shape. MediaIndex inverts MediaPathOfSong once,
 * when it is built, by walking every ID of every category, so a requested path can be looked up to
 * its song.
 */
#include "catalogue.h"

#include <array>

namespace djfetch::demo {
namespace {

// Song IDs of a category run from firstId in steps of kIdStep.
constexpr int64_t kIdStep = 3;

// A small deterministic generator, so the same ID always gives the same song.
class Picker {
public:
    explicit Picker(int64_t seed) : state_(static_cast<uint64_t>(seed) * 0x9E3779B97F4A7C15ull) {}
    template <size_t N>
    const char* From(const std::array<const char*, N>& pool) {
        // Each call takes one draw and reduces it modulo the pool size. The same seed always gives
        // the same sequence of draws, so the order of From calls in SongName and MediaPathOfSong
        // fixes every result.
        return pool[Next() % N];
    }
    uint64_t Next() {
        state_ += 0x9E3779B97F4A7C15ull;
        uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

private:
    uint64_t state_;
};

constexpr std::array<const char*, 16> kArtists = {
    "DJ阿福", "DJ小鱼", "DJ阿远", "DJ大禹", "DJ伟伟", "DJ沈念", "DJ文少", "DJ何鹏",
    "DJ小可", "DJ默涵", "DJ阿超", "DJ光头", "DJ晓东", "DJ苏荷", "DJ龙少", "DJ月影"};
constexpr std::array<const char*, 16> kAdjectives = {
    "燃烧的", "午夜", "遥远的", "寂寞",   "疯狂",   "温柔的", "不眠", "蓝色",
    "最后的", "城市", "漫步",   "沸腾的", "流浪的", "失眠",   "心动", "夏日"};
constexpr std::array<const char*, 16> kNouns = {"舞池", "霓虹", "心跳", "回忆", "旋律", "星光",
                                                "海岸", "雨夜", "青春", "玫瑰", "节拍", "梦境",
                                                "灯火", "情歌", "派对", "晚风"};
constexpr std::array<const char*, 12> kStyles = {
    "慢摇串烧", "电音Remix",     "中文DJ版",    "Club Mix", "嗨曲",     "车载版",
    "Bounce",   "Electro House", "Progressive", "现场版",   "抖音热播", "Drum &amp; Bass"};
constexpr std::array<const char*, 12> kEnglishArtists = {
    "DJ Max",  "DJ Nova", "DJ Echo", "DJ Ryan", "DJ Luna", "DJ Kiro",
    "DJ Vibe", "DJ Alex", "DJ Mira", "DJ Zane", "DJ Cole", "DJ Iris"};
constexpr std::array<const char*, 12> kEnglishTitles = {
    "Summer Nights", "Electric Heart", "Lost In Motion", "Midnight City", "Gravity",  "Neon Lights",
    "Higher",        "Runaway",        "Golden Hour",    "On The Floor",  "Stardust", "Wild Ones"};

std::string YearOf(int64_t id) {
    // Spreads songs over nine years: 102004 % 9 is 7, giving "2022".
    return std::to_string(2015 + id % 9);
}

}  // namespace

const std::vector<Category>& Categories() {
    // The ID runs do not overlap: each firstId plus trackCount times kIdStep stays below the next
    // firstId, e.g. 102001 + 180 * 3 = 102541 < 104113, so CategoryOfSong matches at most one
    // category.
    static const std::vector<Category> categories = {
        {"慢摇串烧", "myxc/", 102001, 180, false},
        {"现场舞曲", "xc/", 104113, 96, false},
        {"中文舞曲", "zw/", 116000, 1200, false},
        {"电音嗨曲", "top/dianyindj/", 120087, 150, false},
        {"慢歌音乐", "top/mangeyinyue/", 123555, 64, false},
        {"酒吧CLUB", "club/", 126010, 120, false},
        {"英文CLUB", "ywclub/", 128800, 88, true},
        {"慢摇舞曲", "my/", 131200, 140, false},
        {"英文disco", "yw/", 133700, 72, true},
        {"交谊舞曲", "jy/", 135900, 45, false},
    };
    return categories;
}

const std::vector<std::string>& CategoryPaths() {
    // Built once from Categories() in the same order, so index i here names the same category as
    // index i there.
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> result;
        for (const Category& category : Categories())
            result.push_back(category.path);
        return result;
    }();
    return paths;
}

int CategoryOfSong(int64_t id) {
    const auto& categories = Categories();
    for (size_t i = 0; i < categories.size(); ++i) {
        const Category& category = categories[i];
        int64_t offset = id - category.firstId;
        // Example: 102004 has offset 3 in the first category, which is divisible by 3 and gives 1
        // < 180, so the result is 0. 102005 fails the step test there and lies below every later
        // firstId, so it gives -1.
        if (offset >= 0 && offset % kIdStep == 0 && offset / kIdStep < category.trackCount) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::vector<DemoTrack> CategoryTracks(int categoryIndex) {
    std::vector<DemoTrack> tracks;
    // An out-of-range index gives an empty list.
    if (categoryIndex < 0 || categoryIndex >= static_cast<int>(Categories().size()))
        return tracks;
    const Category& category = Categories()[static_cast<size_t>(categoryIndex)];
    for (int k = 0; k < category.trackCount; ++k) {
        // This is the same ID formula that CategoryOfSong inverts and MediaIndex walks; k *
        // kIdStep is computed in int64_t.
        int64_t id = category.firstId + k * kIdStep;
        tracks.push_back({id, SongName(id)});
    }
    return tracks;
}

std::string SongName(int64_t id) {
    int category = CategoryOfSong(id);
    // Seeded with the ID alone, so an ID always yields the same name. MediaPathOfSong builds its
    // Picker the same way and also draws first from kArtists, so a Chinese song's path names the
    // same artist as its title.
    Picker pick(id);
    std::string name;
    // An ID in no category (-1) still gets a Chinese name.
    if (category >= 0 && Categories()[static_cast<size_t>(category)].english) {
        name = std::string(pick.From(kEnglishArtists)) + " - " + pick.From(kEnglishTitles) + " (" +
               pick.From(kStyles) + ")";
    } else {
        name = std::string(pick.From(kArtists)) + " - " + pick.From(kAdjectives) +
               pick.From(kNouns) + "（" + pick.From(kStyles) + "）";
    }
    // Now and then the site marks a track as new, markup and all.
    if (id % 97 == 0)
        name = "<b>新</b>" + name;
    return name;
}

std::string MediaPathOfSong(int64_t id) {
    int category = CategoryOfSong(id);
    // An ID outside every category gets an empty path.
    if (category < 0)
        return {};
    Picker pick(id);
    // id % 4 picks one of four path shapes. For example, 102001 % 4 is 1, its year is 2015 + 4 and
    // its month is 1 + 102001 % 12 = 2, giving "2019/2/102001".
    switch (id % 4) {
        case 0:
            return YearOf(id) + "/" + std::to_string(id);
        case 1:
            return YearOf(id) + "/" + std::to_string(1 + id % 12) + "/" + std::to_string(id);
        case 2: {
            // Folders and Chinese characters, as uploaded by the site's editors.
            std::string artist = pick.From(kArtists);
            return Categories()[static_cast<size_t>(category)].name + "/" + YearOf(id) + "/" +
                   artist + "-" + std::to_string(id);
        }
        default:
            return std::to_string(id);
    }
}

MediaIndex::MediaIndex() {
    for (const Category& category : Categories()) {
        for (int k = 0; k < category.trackCount; ++k) {
            int64_t id = category.firstId + k * kIdStep;
            // If two songs ever produced the same path, emplace would keep the one walked first.
            songs_.emplace(MediaPathOfSong(id), id);
        }
    }
}

std::optional<int64_t> MediaIndex::SongOfPath(const std::string& path) const {
    auto it = songs_.find(path);
    if (it == songs_.end())
        return std::nullopt;
    return it->second;
}

}  // namespace djfetch::demo
