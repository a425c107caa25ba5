/*
 * Builds the demo site's pages as HTML strings: the home page with its category list, each
 * category's track table, and each track's play page. Every page is Head, then Navigation, then
 * its own body, then Footer, all joined together. The catalogue functions supply the names, paths,
 * track lists and media paths.
 */
#include "site_pages.h"

#include "catalogue.h"

namespace djfetch::demo {
namespace {

std::string Head(const std::string& title) {
    return "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>" +
           title +
           " - 舞曲大全 DJ舞曲网</title>\n"
           "<link rel=\"stylesheet\" href=\"/static/css/main.css\">\n"
           "<script src=\"/static/js/jquery.min.js\"></script>\n</head>\n<body>\n";
}

// The navigation bar: links to every category, none of which is a track link.
std::string Navigation() {
    std::string html =
        "<div class=\"top\"><a href=\"/\" class=\"logo\">DJ舞曲网</a>\n"
        "<form action=\"/search/\" method=\"get\"><input name=\"key\" placeholder=\"搜索舞曲\">"
        "<button type=\"submit\">搜索</button></form></div>\n<ul class=\"nav\">\n"
        "<li><a href=\"/\">首页</a></li>\n";
    for (const Category& category : Categories()) {
        html += "<li><a href=\"/" + category.path + "\" target=\"_self\">" + category.name +
                "</a></li>\n";
    }
    return html + "</ul>\n";
}

std::string Footer() {
    return "<div class=\"foot\"><p>本站舞曲均由网友上传，仅供试听交流。</p>\n"
           "<p>Copyright &copy; 2024 DJ舞曲网 <a href=\"/about/\">关于我们</a> | "
           "<a href=\"/contact/\">联系我们</a></p></div>\n"
           "<script>var _hmt = _hmt || []; (function(){ var hm = document.createElement('script'); "
           "hm.src = '/static/js/stat.js'; document.body.appendChild(hm); })();</script>\n"
           "</body>\n</html>\n";
}

// Example: id 42 gives <td><a href="m/42/" id="s42" target="play">name</a></td>. The sidebar links
// on category pages each differ from this exact form.
std::string TrackCell(const DemoTrack& track) {
    std::string id = std::to_string(track.id);
    return "<td><a href=\"m/" + id + "/\" id=\"s" + id + "\" target=\"play\">" + track.name +
           "</a></td>";
}

}  // namespace

std::string HomePage() {
    std::string html =
        Head("首页") + Navigation() + "<div class=\"main\"><h2>热门分类</h2>\n<ul>\n";
    for (const Category& category : Categories()) {
        // These links use the bare category path, without the leading slash that Navigation adds.
        html += "<li><a href=\"" + category.path + "\">" + category.name + "</a> (" +
                std::to_string(category.trackCount) + " 首)</li>\n";
    }
    return html + "</ul></div>\n" + Footer();
}

std::string CategoryPage(int categoryIndex) {
    // An index out of range gives an empty string instead of a page.
    if (categoryIndex < 0 || categoryIndex >= static_cast<int>(Categories().size()))
        return {};
    const Category& category = Categories()[static_cast<size_t>(categoryIndex)];
    std::vector<DemoTrack> tracks = CategoryTracks(categoryIndex);

    std::string html = Head(category.name) + Navigation();
    // A sidebar of recommendations whose links differ from track cells and must not match:
    // another target, single quotes, a cell with attributes, a blank after the cell tag.
    html +=
        "<div class=\"side\"><h3>编辑推荐</h3>\n<table class=\"rec\">\n<tr>"
        "<td><a href=\"m/100001/\" id=\"r1\" target=\"_blank\">DJ阿福 - 推荐精选（试听）</a></td>"
        "</tr>\n<tr><td><a href='m/100002/' id='r2' target='play'>DJ小鱼 - 单引号链接</a></td>"
        "</tr>\n<tr><td class=\"hot\"><a href=\"m/100003/\" id=\"r3\" target=\"play\">"
        "DJ阿远 - 热门榜首</a></td></tr>\n"
        "<tr><td> <a href=\"m/100004/\" id=\"r4\" target=\"play\">DJ大禹 - 本周新歌</a></td>"
        "</tr>\n</table></div>\n";
    html += "<div class=\"list\"><h1>" + category.name + "</h1>\n<p class=\"count\">共 " +
            std::to_string(tracks.size()) +
            " 首舞曲，点击歌名试听</p>\n<table class=\"songs\" cellspacing=\"0\">\n"
            "<tr><th>歌曲名称</th><th>歌曲名称</th></tr>\n";
    // Two tracks per table row; every fifth row has both cells on one line.
    for (size_t i = 0; i < tracks.size(); i += 2) {
        // Rows are counted from 0, so rows 4, 9, 14 and so on (the tracks at i = 8 and 9, 18 and
        // 19, and so on) put both cells on one line. With an odd track count, the last row holds
        // one cell.
        bool oneLine = (i / 2) % 5 == 4;
        html += "<tr>\n" + TrackCell(tracks[i]);
        if (i + 1 < tracks.size())
            html += (oneLine ? "" : "\n") + TrackCell(tracks[i + 1]);
        html += "\n</tr>\n";
    }
    html +=
        "</table>\n<div class=\"pages\"><a href=\"#\">上一页</a> <span>1</span> "
        "<a href=\"#\">下一页</a></div>\n</div>\n";
    return html + Footer();
}

std::string PlayPage(int64_t id) {
    std::string path = MediaPathOfSong(id);
    // An empty media path means the catalogue has no song with this id, so no page is built.
    if (path.empty())
        return {};
    std::string name = SongName(id);
    std::string number = std::to_string(id);
    int category = CategoryOfSong(id);
    std::string categoryName = Categories()[static_cast<size_t>(category)].name;
    std::string html = Head(name) + Navigation();
    // The playlist fields are derived from the id. For id 123: good is 123 % 500 = 123, bad is 123
    // % 17 = 4, and time is "05:" followed by 10 + 123 % 50 = 33, giving "05:33". For a positive
    // id, the seconds always fall between 10 and 59.
    html += "<div class=\"play\"><h1>" + name + "</h1>\n<p class=\"info\">分类：<a href=\"/" +
            Categories()[static_cast<size_t>(category)].path + "\">" + categoryName +
            "</a> | 编号：" + number +
            "</p>\n<div id=\"player\"></div>\n"
            "<p class=\"tips\">如果无法播放，请刷新页面或更换浏览器。file: 请勿盗链</p>\n"
            "<script type=\"text/javascript\">\n"
            "var playlist = [];\n"
            "playlist.push({ id: '" +
            number + "', title: '" + name + "', file: '" + path +
            "', good: " + std::to_string(id % 500) + ", bad: " + std::to_string(id % 17) +
            ", time: '05:" + std::to_string(10 + id % 50) +
            "' });\n"
            "$(function(){ player.init('#player', playlist, { autoplay: true }); });\n"
            "</script>\n</div>\n";
    return html + Footer();
}

}  // namespace djfetch::demo
