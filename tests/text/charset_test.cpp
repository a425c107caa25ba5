#include "text/charset.h"

#include <gtest/gtest.h>

#include "utf8.h"

namespace djfetch {
namespace {

struct Utf8ToGbkCase {
    const char* name;
    std::string body;
    Text expected;
};

TEST(Utf8ToGbkTest, Conversions) {
    const Utf8ToGbkCase cases[] = {
        {"empty", "", ""},
        {"ascii", "<td><a href=\"m/1/\">x</a>", "<td><a href=\"m/1/\">x</a>"},
        {"chinese three bytes to two", Utf8(u8"下载"), "下载"},
        {"mixed", Utf8(u8"电音嗨曲 DJ"), "电音嗨曲 DJ"},
        {"euro sign", Utf8(u8"€"), "\x80"},
        {"zero byte ends the text", std::string("ab\0cd", 5), "ab"},
        {"leading zero byte", std::string("\0ab", 3), ""},
        // GBK has no byte-order mark, so the kept mark shows as the default character.
        {"byte-order mark kept", "\xEF\xBB\xBFok", "?ok"},
        {"outside GBK", Utf8(u8"a😀b"), "a?b"},
        {"invalid lead byte",
         "a\xFF"
         "b",
         "a?b"},
        {"lone continuation bytes",
         "a\x80\x80"
         "b",
         "a??b"},
        {"truncated sequence inside",
         "a\xE4\xB8"
         "b",
         "a?b"},
        {"truncated sequence at end", "a\xE4\xB8", "a?"},
        {"overlong form",
         "\xC0\xAF"
         "x",
         "??x"},
        {"encoded surrogate",
         "\xED\xA0\x80"
         "x",
         "???x"},
        {"a GBK page read as UTF-8", "\xCF\xC2\xD4\xD8!", "?\?\?\?!"},
    };
    for (const Utf8ToGbkCase& c : cases) {
        EXPECT_EQ(Utf8ToGbk(c.body), c.expected) << c.name;
    }
}

TEST(Utf8ToGbkTest, ChineseTakesTwoBytesPerCharacter) {
    const std::string body = Utf8(u8"舞曲下载");
    ASSERT_EQ(body.size(), 12u);
    EXPECT_EQ(Utf8ToGbk(body).size(), 8u);
}

TEST(Utf8ToGbkTest, LargeBodyInOnePiece) {
    std::string body;
    Text expected;
    for (int i = 0; i < 50000; ++i) {
        body += Utf8(u8"<td>曲</td>\xFF");
        expected += "<td>曲</td>?";
    }
    EXPECT_EQ(Utf8ToGbk(body), expected);
}

TEST(GbkToUtf8Test, Conversions) {
    EXPECT_EQ(GbkToUtf8(""), "");
    EXPECT_EQ(GbkToUtf8("下载 abc"), Utf8(u8"下载 abc"));
    EXPECT_EQ(GbkToUtf8("\x80"), Utf8(u8"€"));
    EXPECT_EQ(GbkToUtf8(std::string("a\0b", 3)), "a");
    // Every byte that is not valid GBK becomes one U+FFFD.
    EXPECT_EQ(GbkToUtf8("a\xFF"
                        "b"),
              Utf8(u8"a\uFFFDb"));
    EXPECT_EQ(GbkToUtf8("a\xCF"), Utf8(u8"a\uFFFD"));
}

TEST(GbkToUtf8Test, RoundTripsChinese) {
    const Text text = "下载完成...  已下载 100%";
    EXPECT_EQ(Utf8ToGbk(GbkToUtf8(text)), text);
}

TEST(GbkToUtf8Test, SecondByteMayBeAscii) {
    // 0x81 0x40 is one character (U+4E02) whose second byte is '@'.
    EXPECT_EQ(GbkToUtf8("\x81\x40"
                        "a"),
              Utf8(u8"\u4E02a"));
    EXPECT_EQ(GbkToUtf8("a\x81\x40"), Utf8(u8"a\u4E02"));
}

TEST(GbkToUtf8Test, RoundTripsLongMixedText) {
    // Short and long ASCII gaps between Chinese, characters with an ASCII second byte.
    Text text;
    for (int i = 0; i < 2000; ++i) {
        text +=
            "舞曲 " + std::to_string(i) + "\x81\x40" + Text(static_cast<std::size_t>(i % 70), 'x');
    }
    EXPECT_EQ(Utf8ToGbk(GbkToUtf8(text)), text);
}

}  // namespace
}  // namespace djfetch

namespace djfetch {
namespace {

// Folder names in any script go to GB18030 and back unchanged; GBK characters keep GBK's bytes.
TEST(PathCharsetTest, RoundTripsAnyScript) {
    const std::string paths[] = {
        Utf8(u8"/home/user/音乐/프로그램"),
        Utf8(u8"/tmp/😀/café/下载"),
        Utf8(u8"/plain/ascii"),
        Utf8(u8"/a/Ελληνικά/日本語のフォルダ/x"),
    };
    for (const std::string& path : paths) {
        const Text gb18030 = Utf8ToGb18030(path);
        EXPECT_EQ(gb18030.find('?'), Text::npos) << path;
        EXPECT_EQ(Gb18030ToUtf8(gb18030), path);
    }
    EXPECT_EQ(Utf8ToGb18030(Utf8(u8"/音乐/下载")), Text("/音乐/下载"));
    EXPECT_EQ(Gb18030ToUtf8("/音乐/下载"), GbkToUtf8("/音乐/下载"));
    EXPECT_EQ(Utf8ToGb18030(""), Text());
}

// GBK text writes the euro sign as the lone byte 0x80, which GB18030 spells A2 E3: a path cut
// from GBK text keeps 0x80, and a typed euro sign goes out as that same byte.
TEST(PathCharsetTest, EuroSignIsGbksByteBothWays) {
    struct Row {
        Text gbk;          // as cut from GBK text
        std::string utf8;  // as on disk
    };
    const Row rows[] = {
        {"Hit\x80Mix.mp4", Utf8(u8"Hit€Mix.mp4")},
        {"\x80", Utf8(u8"€")},
        {"/音乐/\x80\x80下载\x80", Utf8(u8"/音乐/€€下载€")},
        {"a\x80\x81\x40", Utf8(u8"a€\u4E02")},  // next to a character whose trail is ASCII
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Gb18030ToUtf8(row.gbk), row.utf8);
        EXPECT_EQ(Utf8ToGb18030(row.utf8), row.gbk);
        EXPECT_EQ(GbkToUtf8(row.gbk), row.utf8);
        EXPECT_EQ(Utf8ToGbk(row.utf8), row.gbk);
    }
    // GB18030's own spelling still reads as the euro sign; 0x80 as a trail byte is no euro.
    EXPECT_EQ(Gb18030ToUtf8("\xA2\xE3"), Utf8(u8"€"));
    EXPECT_EQ(Gb18030ToUtf8("\x81\x80").find(Utf8(u8"€")), std::string::npos);
    EXPECT_EQ(Utf8ToGb18030(std::string("\xE2\x82\xAC\0\xE2\x82\xAC", 7)), Text("\x80"));
}

}  // namespace
}  // namespace djfetch
