/*
 * Tests RegexObject, which runs one pattern over one subject in a single Create call. Afterwards
 * it answers by 1-based index: MatchText and MatchCount give the matches, SubMatchText and
 * SubMatchCount the groups, ReplaceMatches a rewritten subject and GetPattern the pattern actually
 * run. Create takes optional case-sensitivity, multiline and global flags and, as a sixth
 * argument, a switch that turns the #引号 placeholder into a double quote. Subjects are GBK bytes
 * and reported positions count those bytes, while matching steps character by character. A failed
 * Create leaves no matches, and each object holds one ComInit for its lifetime.
 */
#include "text/regex_object.h"

#include <gtest/gtest.h>

#include <vector>

#include "text/charset.h"
#include "text/com_init.h"
#include "utf8.h"

namespace djfetch {
namespace {

// Collects every match in order; indexes start at 1, so an empty vector means MatchCount was 0.
std::vector<Text> AllMatches(const RegexObject& regex) {
    std::vector<Text> texts;
    for (int i = 1; i <= regex.MatchCount(); ++i) {
        texts.push_back(regex.MatchText(i));
    }
    return texts;
}

// A nullopt flag lets Create use its default, which the cases below pin down: case-insensitive,
// multiline and global.
struct MatchCase {
    const char* name;
    Text pattern;
    Text subject;
    std::optional<bool> caseSensitive;
    std::optional<bool> multiline;
    std::optional<bool> global;
    std::vector<Text> expected;
};

TEST(RegexObjectTest, MatchingRules) {
    const std::nullopt_t none = std::nullopt;
    // "x*" over a中b finds four empty matches, one before each of the three characters and one at
    // the end, so 中 steps as one character and not as two bytes. Likewise "a*" over "baa" gives an
    // empty match, "aa", and an empty match at the end.
    const MatchCase cases[] = {
        {"ignores case by default", "abc", "ABC abc", none, none, none, {"ABC", "abc"}},
        {"case-sensitive when asked", "abc", "ABC abc", true, none, none, {"abc"}},
        {"ignore case reaches Chinese-free letters only",
         "下载",
         "下载 下載",
         none,
         none,
         none,
         {"下载"}},
        {"^ at line starts by default", "^x.", "xa\nxb", none, none, none, {"xa", "xb"}},
        {"^ at the start only without multiline", "^x.", "xa\nxb", none, false, none, {"xa"}},
        {"$ at line ends by default", ".$", "ab\ncd", none, none, none, {"b", "d"}},
        {"$ at the very end only without multiline", "b$", "ab\n", none, false, none, {}},
        {"$ at the very end", "b$", "ab", none, false, none, {"b"}},
        {"dot never matches a line feed", "a.b", "a\nb", none, none, none, {}},
        {"dot matches a carriage return", "a.b", "a\rb", none, none, none, {"a\rb"}},
        {"first match only", "\\d+", "1 22 333", none, none, false, {"1"}},
        {"every match", "\\d+", "1 22 333", none, none, true, {"1", "22", "333"}},
        {"lazy group stops at the first end",
         "<(.*?)>",
         "<a><b>",
         none,
         none,
         none,
         {"<a>", "<b>"}},
        {"lazy group never crosses a line feed", "<(.*?)>", "<a\n><b>", none, none, none, {"<b>"}},
        {"empty matches advance by one character",
         "x*",
         "a中b",
         none,
         none,
         none,
         {"", "", "", ""}},
        {"empty and non-empty matches", "a*", "baa", none, none, none, {"", "aa", ""}},
        {"placeholder stays literal", "=#引号", "a=#引号 b=\"", none, none, none, {"=#引号"}},
        {"Chinese in pattern and subject",
         "曲(.)",
         "舞曲A 舞曲B",
         none,
         none,
         none,
         {"曲A", "曲B"}},
        {"JavaScript-style escapes", "\\x41\\u4E0B", "A下", none, none, none, {"A下"}},
    };
    for (const MatchCase& c : cases) {
        RegexObject regex;
        ASSERT_TRUE(regex.Create(c.pattern, c.subject, c.caseSensitive, c.multiline, c.global))
            << c.name;
        EXPECT_EQ(AllMatches(regex), c.expected) << c.name;
    }
}

// The track-link pattern of a category page, as the list parser stores it.
constexpr const char* kTrackLinkPattern =
    "<td><a href=#引号(.*?)#引号 id=#引号(.*?)#引号 target=#引号play#引号>(.*?)</a>";

// Run converts the UTF-8 test page to GBK before matching and keeps it in page_ for the whole
// test.
class TrackLinkTest : public ::testing::Test {
protected:
    bool Run(const std::string& utf8Page) {
        page_ = Utf8ToGbk(utf8Page);
        // Case-insensitive, single-line and global, with the placeholder turned into a double
        // quote.
        return regex_.Create(kTrackLinkPattern, page_, false, false, true, true);
    }

    Text page_;
    RegexObject regex_;
};

TEST_F(TrackLinkTest, FindsEveryLink) {
    // Six links are offered but only four match. Link 3 breaks between id and target, where the
    // pattern needs a single space, and link 4's name holds a line feed that the lazy (.*?) does
    // not cross.
    const std::string page = Utf8(
        u8"<html><body><table>\r\n"
        u8"<tr><td><a href=\"m/116717/\" id=\"116717\" target=\"play\">电音嗨曲 第1首</a></td>\r\n"
        u8"<TR><TD><A HREF=\"m/2/\" ID=\"2\" TARGET=\"PLAY\">UPPER CASE</A></TD>\r\n"
        u8"<tr><td><a href=\"m/3/\" id=\"3\"\r\n target=\"play\">split by a line break</a>\r\n"
        u8"<tr><td><a href=\"m/4/\" id=\"4\" target=\"play\">舞曲\n下半</a>\r\n"
        u8"<tr><td><a href=\"m/5/\" id=\"5\" target=\"play\">last</a><td><a href=\"m/6/\" "
        u8"id=\"6\" target=\"play\">same line</a>\r\n"
        u8"</table></body></html>");
    ASSERT_TRUE(Run(page));
    // 54 counts each of the six placeholders as one byte, which shows each became a bare quote.
    EXPECT_EQ(regex_.GetPattern(), "<td><a href=\"(.*?)\" id=\"(.*?)\" target=\"play\">(.*?)</a>");
    EXPECT_EQ(regex_.GetPattern().size(), 54u);
    ASSERT_EQ(regex_.MatchCount(), 4);
    EXPECT_EQ(regex_.SubMatchCount(), 3);

    struct Row {
        const char* href;
        const char* id;
        Text name;
    };
    // Matches 1 and 2 are links 1 and 2; matches 3 and 4 are links 5 and 6, which share one line.
    const Row expected[] = {
        {"m/116717/", "116717", "电音嗨曲 第1首"},
        {"m/2/", "2", "UPPER CASE"},
        {"m/5/", "5", "last"},
        {"m/6/", "6", "same line"},
    };
    for (int i = 1; i <= 4; ++i) {
        const Row& row = expected[i - 1];
        // Groups are numbered 1 to 3 in pattern order: href, id, name.
        EXPECT_EQ(regex_.SubMatchText(i, 3), row.name) << i;
        EXPECT_EQ(regex_.SubMatchText(i, 1), row.href) << i;
        EXPECT_EQ(regex_.SubMatchText(i, 2), row.id) << i;
    }
}

TEST_F(TrackLinkTest, CaseSensitiveRunSkipsUpperCaseTags) {
    // The page holds only the upper-case row, so a case-sensitive run must find nothing.
    page_ = Utf8ToGbk(Utf8(u8"<TD><A HREF=\"m/2/\" ID=\"2\" TARGET=\"PLAY\">x</A>"));
    ASSERT_TRUE(regex_.Create(kTrackLinkPattern, page_, true, false, true, true));
    EXPECT_EQ(regex_.MatchCount(), 0);
}

TEST_F(TrackLinkTest, PageWithoutLinks) {
    ASSERT_TRUE(Run("<html><body>nothing here</body></html>"));
    EXPECT_EQ(regex_.MatchCount(), 0);
    EXPECT_EQ(regex_.SubMatchCount(), 0);
    // Asking for a group of a match that does not exist gives the empty text, not an error.
    EXPECT_EQ(regex_.SubMatchText(1, 1), "");
}

TEST(RegexObjectTest, RejectedPattern) {
    RegexObject regex;
    // "(unclosed" fails to compile, and the getters then answer as they do before any Create.
    EXPECT_FALSE(regex.Create("(unclosed", "unclosed"));
    EXPECT_EQ(regex.MatchCount(), 0);
    EXPECT_EQ(regex.SubMatchCount(), 0);
    EXPECT_EQ(regex.MatchText(1), "");
    EXPECT_EQ(regex.SubMatchText(1, 1), "");
    EXPECT_EQ(regex.ReplaceMatches("x"), "");
    EXPECT_EQ(regex.GetPattern(), "(unclosed");  // the engine still holds the pattern
    EXPECT_FALSE(regex.Create("a\\Cb",
                              "a\xD6\xD0"
                              "b"));  // \C could split a character
}

TEST(RegexObjectTest, BeforeCreate) {
    RegexObject regex;
    EXPECT_EQ(regex.GetPattern(), "");
    EXPECT_EQ(regex.MatchCount(), 0);
    EXPECT_EQ(regex.MatchText(1), "");
    EXPECT_EQ(regex.ReplaceMatches("x"), "");
}

TEST(RegexObjectTest, IndexesOutOfRange) {
    RegexObject regex;
    ASSERT_TRUE(regex.Create("(a)(b)?", "a ab"));
    ASSERT_EQ(regex.MatchCount(), 2);
    EXPECT_EQ(regex.SubMatchCount(), 2);
    // position starts at 99 to show that an out-of-range index writes -1 rather than leaving it
    // untouched.
    int position = 99;
    EXPECT_EQ(regex.MatchText(0, &position), "");
    EXPECT_EQ(position, -1);
    EXPECT_EQ(regex.MatchText(3), "");
    EXPECT_EQ(regex.SubMatchText(1, 0), "");  // groups count from 1
    EXPECT_EQ(regex.SubMatchText(1, 3), "");
    EXPECT_EQ(regex.SubMatchText(1, 2), "");  // a group that took no part
    EXPECT_EQ(regex.SubMatchText(2, 2), "b");
}

TEST(RegexObjectTest, PositionsCountGbkBytes) {
    RegexObject regex;
    // Two characters before the match but four bytes.
    ASSERT_TRUE(regex.Create("abc", "中文abc"));
    int position = -1;
    EXPECT_EQ(regex.MatchText(1, &position), "abc");
    EXPECT_EQ(position, 4);

    // The second "b" starts at character 3 but byte 5; a text search from the character
    // index would find the first "b" again.
    ASSERT_TRUE(regex.Create("b", "中中bb"));
    ASSERT_EQ(regex.MatchCount(), 2);
    regex.MatchText(2, &position);
    EXPECT_EQ(position, 5);

    // A group's position is its own, even when its text occurs earlier in the match.
    ASSERT_TRUE(regex.Create("a.(a)", "中aXa"));
    // The match "aXa" starts at byte 2, but the group's "a" lies at byte 4.
    EXPECT_EQ(regex.SubMatchText(1, 1, &position), "a");
    EXPECT_EQ(position, 4);
}

TEST(RegexObjectTest, EveryGbkCharacterMapsBackToItsBytes) {
    // Every two-byte GBK code, single bytes (including invalid ones) in between.
    Text subject;
    // Each lead byte is paired with each trail byte in its range, and a stray 0x80 or an 'a'
    // follows every pair, so valid and invalid bytes alternate.
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            subject += static_cast<char>(lead);
            subject += static_cast<char>(trail);
            subject += (trail % 3 == 0) ? "\x80" : "a";
        }
        subject += "\xFF";
    }
    RegexObject regex;
    ASSERT_TRUE(regex.Create(".", subject));
    Text joined;
    int expectedPosition = 0;
    // Each match must start exactly where the last one ended and hold the very bytes at that
    // offset, so no byte is dropped, doubled or split across matches.
    for (int i = 1; i <= regex.MatchCount(); ++i) {
        int position = -1;
        const Text piece = regex.MatchText(i, &position);
        ASSERT_EQ(position, expectedPosition) << "match " << i;
        ASSERT_EQ(subject.compare(position, piece.size(), piece), 0) << "match " << i;
        joined += piece;
        expectedPosition += static_cast<int>(piece.size());
    }
    EXPECT_EQ(joined, subject);
}

TEST(RegexObjectTest, ReplaceMatches) {
    struct Case {
        const char* pattern;
        const char* subject;
        std::optional<bool> global;
        const char* replacement;
        Text expected;
    };
    // $1 is a group, $& the match, $` the text before it, $' the text after it and $$ a dollar, so
    // the b of abc becomes [b|a|c|$]. "x*" over "ab" matches empty at offsets 0, 1 and 2, putting
    // a dash before each character and one at the end.
    const Case cases[] = {
        {"(\\d+)", "a1b22", std::nullopt, "<$1>", "a<1>b<22>"},
        {"(\\d+)", "a1b22", false, "<$1>", "a<1>b22"},
        {"曲", "舞曲下载曲", std::nullopt, "歌", "舞歌下载歌"},
        {"b", "abc", std::nullopt, "[$&|$`|$'|$$]", "a[b|a|c|$]c"},
        {"(b)", "abc", std::nullopt, "$2$0$", "a$2$0$c"},  // no such group: literal
        {"x*", "ab", std::nullopt, "-", "-a-b-"},
        {"q", "abc", std::nullopt, "-", "abc"},
    };
    for (const Case& c : cases) {
        RegexObject regex;
        ASSERT_TRUE(regex.Create(c.pattern, c.subject, std::nullopt, std::nullopt, c.global));
        EXPECT_EQ(regex.ReplaceMatches(c.replacement), c.expected) << c.pattern;
    }
}

TEST(RegexObjectTest, CreateAgainReplacesEverything) {
    RegexObject regex;
    ASSERT_TRUE(regex.Create("(a)", "aaa"));
    ASSERT_EQ(regex.MatchCount(), 3);
    // The second Create drops the first run's three matches and its group, and its sixth argument
    // turns #引号 into a quote.
    ASSERT_TRUE(regex.Create("b#引号", "b\" b\"", std::nullopt, std::nullopt, std::nullopt, true));
    EXPECT_EQ(regex.GetPattern(), "b\"");
    EXPECT_EQ(regex.MatchCount(), 2);
    EXPECT_EQ(regex.SubMatchCount(), 0);
}

TEST(RegexObjectTest, SubjectEndsAtItsFirstZeroByte) {
    RegexObject regex;
    // Only "ab" is searched, so the "b" after the zero byte is never found.
    ASSERT_TRUE(regex.Create("b", std::string("ab\0b", 4)));
    EXPECT_EQ(regex.MatchCount(), 1);
}

TEST(RegexObjectTest, RunawayBacktrackingFailsTheRun) {
    RegexObject regex;
    // Nested quantifiers on a subject that cannot match lead to exponential backtracking; Create
    // returns false and keeps no matches.
    EXPECT_FALSE(regex.Create("(a+)+$", std::string(64, 'a') + "b"));
    EXPECT_EQ(regex.MatchCount(), 0);
    EXPECT_FALSE(regex.Create("^(\\w+\\s?)*$", std::string(5000, 'x') + "!"));
}

TEST(RegexObjectTest, KeepsTheComInitBalance) {
    const int before = ComInitBalance();
    {
        // Constructing the object takes one ComInit, and destroying it at the closing brace gives
        // it back.
        RegexObject regex;
        EXPECT_EQ(ComInitBalance(), before + 1);
        regex.Create("a", "a");
    }
    EXPECT_EQ(ComInitBalance(), before);
}

}  // namespace
}  // namespace djfetch
