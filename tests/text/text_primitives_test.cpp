#include "text/text_primitives.h"

#include <gtest/gtest.h>

namespace djfetch {
namespace {

struct FindCase {
    const char* text;
    const char* pattern;
    int start;
    bool ignoreCase;
    int expected;
};

TEST(FindTest, EdgeBehaviour) {
    const FindCase cases[] = {
        {"abcabc", "c", 1, false, 3},
        {"abcabc", "c", 4, false, 6},
        {"abcabc", "c", 7, false, -1},
        {"abcabc", "abc", 2, false, 4},
        {"abcabc", "x", 1, false, -1},
        {"abcabc", "c", 0, false, 3},   // below 1 means the first byte
        {"abcabc", "a", -5, false, 1},  // far below 1 too
        {"abc", "abcd", 1, false, -1},  // longer than the text
        {"ABC", "b", 1, false, -1},     // case-sensitive by default
        {"ABC", "b", 1, true, 2},       // ASCII letters fold when asked
        {"xAbC", "aBc", 1, true, 2},
        {"\xC1", "\xE1", 1, true, -1},  // bytes above 0x7F never fold
        {"abc", "", 2, false, 2},       // an empty pattern is found where the search starts
        {"abc", "", 4, false, -1},      // ... but only inside the text
        {"", "", 1, false, -1},
        {"", "a", 1, true, -1},
        {"\xCF\xC2\xD4\xD8.mp4", ".mp4", 1, false, 5},  // positions count bytes
    };
    for (const FindCase& c : cases) {
        EXPECT_EQ(Find(c.text, c.pattern, c.start, c.ignoreCase), c.expected)
            << "text '" << c.text << "' pattern '" << c.pattern << "' start " << c.start;
    }
}

TEST(FindTest, DefaultsSearchFromTheFirstByteCaseSensitively) {
    EXPECT_EQ(Find("aAa", "A"), 2);
}

struct ReplaceCase {
    const char* text;
    const char* pattern;
    const char* replacement;
    bool caseSensitive;
    const char* expected;
};

TEST(ReplaceAllTest, EdgeBehaviour) {
    const ReplaceCase cases[] = {
        {"https://a/https://", "https://", "http://", true, "http://a/http://"},
        {"a-b-c", "-", "", true, "abc"},  // an empty replacement deletes
        {"aaa", "aa", "b", true, "ba"},   // left to right, no overlaps
        {"aXa", "x", "-", true, "aXa"},
        {"aXax", "x", "-", false, "a-a-"},
        {"abc", "", "z", true, "abc"},  // an empty pattern changes nothing
        {"", "a", "b", true, ""},
        {"#\"#", "\"", "\"\"", true, "#\"\"#"},  // replacement holding the pattern
    };
    for (const ReplaceCase& c : cases) {
        EXPECT_EQ(ReplaceAll(c.text, c.pattern, c.replacement, c.caseSensitive), c.expected)
            << "text '" << c.text << "'";
    }
}

struct SplitCase {
    const char* text;
    const char* separator;
    std::vector<Text> expected;
};

TEST(SplitTest, EdgeBehaviour) {
    const SplitCase cases[] = {
        {"a;b", ";", {"a", "b"}},
        {"a;;b", ";", {"a", "", "b"}},  // adjacent separators give an empty piece
        {";a", ";", {"", "a"}},
        {"a;", ";", {"a"}},  // no final empty piece
        {";", ";", {""}},
        {"", ";", {}},  // an empty text gives no pieces at all
        {"abc", ";", {"abc"}},
        {"a; b; c", "; ", {"a", "b", "c"}},
        {"a;b", "", {"a;b"}},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(Split(c.text, c.separator), c.expected) << "text '" << c.text << "'";
    }
}

TEST(CutTest, LeftRightMiddle) {
    struct Case {
        Text actual;
        const char* expected;
    };
    const Case cases[] = {
        {Left("abcdef", 2), "ab"},      {Left("abc", 0), ""},       {Left("abc", -1), ""},
        {Left("abc", 9), "abc"},        {Right("abcdef", 2), "ef"}, {Right("abc", 0), ""},
        {Right("abc", -3), ""},         {Right("abc", 9), "abc"},   {Middle("abcdef", 2, 3), "bcd"},
        {Middle("abcdef", 5, 9), "ef"}, {Middle("abc", 4, 1), ""},  {Middle("abc", 2, 0), ""},
        {Middle("abc", 0, 2), "ab"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST(SpaceTest, TrimAndRemoveSpaces) {
    EXPECT_EQ(Trim("  a b \t"), "a b");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim(""), "");
    EXPECT_EQ(RemoveSpaces(" a = x y ;\tb"), "a=xy;b");
    EXPECT_EQ(RemoveSpaces("   "), "");
}

}  // namespace
}  // namespace djfetch
