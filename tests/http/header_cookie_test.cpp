/*
 * Table-driven checks of the text helpers that split header lines, cut text between two markers,
 * and name, find, merge and deduplicate cookie pairs. Each case table is walked in a loop, and the
 * input is streamed into the failure message so that a failing row names itself. MergeCookies is
 * checked for its return value and also for what it leaves in both of its arguments, since it
 * rewrites them.
 */
#include "http/header_cookie.h"

#include <gtest/gtest.h>

namespace djfetch {
namespace {

TEST(HeaderLineTest, NameAndValue) {
    // The name and the value are both trimmed of surrounding blanks, as the Host row shows. A line
    // with no colon gives an empty name and an empty value, while ": v" still yields the value
    // "v".
    struct Case {
        const char* line;
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"Accept: */*", "Accept", "*/*"},
        {"X-Note: a:b", "X-Note", "a:b"},  // only the first colon splits
        {"no colon here", "", ""},
        {": v", "", "v"},
        {"  Host :  example.test  ", "Host", "example.test"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HeaderName(c.line), c.name) << c.line;
        EXPECT_EQ(HeaderValue(c.line), c.value) << c.line;
    }
}

// The search for the right marker starts after the end of the left one. So "[a][b]" gives "a",
// "[a[b]" gives "a[b", and a right marker that occurs only before the left counts as missing.
// Adjacent markers give the same empty result as a missing marker. The first two rows show the
// placeholder matching a literal '"' in the text.
TEST(TextBetweenTest, Markers) {
    struct Case {
        const char* text;
        const char* left;
        const char* right;
        const char* expected;
    };
    const Case cases[] = {
        {"say \"hello\" now", "#引号", "#引号", "hello"},  // the quote placeholder
        {"<a href=\"x/1\">", "href=#引号", "#引号>", "x/1"},
        {"abc", "[", "]", ""},       // left marker missing
        {"[abc", "[", "]", ""},      // right marker missing
        {"]abc[", "[", "]", ""},     // right marker only before the left
        {"a[]b", "[", "]", ""},      // adjacent markers
        {"[a][b]", "[", "]", "a"},   // first pair wins
        {"[a[b]", "[", "]", "a[b"},  // only the first left marker counts
        {"x=中文;y", "x=", ";", "中文"},
        {"abc", "", "c", "ab"},  // an empty left marker is found at once
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextBetween(c.text, c.left, c.right), c.expected) << c.text;
    }
}

// The left marker includes the closing quote of the field before it, so a bare "{file: 'x'" never
// matches. The second object's "', file: 'not this', good:" would match too, but the first
// object's match comes earlier and wins.
TEST(TextBetweenTest, PlayPageMediaPath) {
    const Text page =
        "<script>var player = {title: '舞曲', file: 'dj/2024/116717', good: 1};"
        "var other = {file: 'x', file: 'not this', good: 2};</script>";
    EXPECT_EQ(TextBetween(page, "', file: '", "', good:"), "dj/2024/116717");
}

// The fourth argument is a start position that counts from 1. In "[a] [b]", start 2 begins the
// search at 'a', so the first '[' is skipped and "b" is found. Start 1 still finds "<B>" at the
// very first character. Matching is case-sensitive unless the fifth argument is true, and
// std::nullopt keeps the default start. The result keeps any leading blank, as in " a=1".
TEST(TextBetweenTest, StartAndIgnoreCase) {
    EXPECT_EQ(TextBetween("[a] [b]", "[", "]", 2), "b");
    EXPECT_EQ(TextBetween("[a] [b]", "[", "]", 0), "a");
    EXPECT_EQ(TextBetween("Set-Cookie: a=1; path=/", "set-cookie:", ";"), "");
    EXPECT_EQ(TextBetween("Set-Cookie: a=1; path=/", "set-cookie:", ";", std::nullopt, true),
              " a=1");
    EXPECT_EQ(TextBetween("<B>x</b>", "<b>", "</B>", 1, true), "x");
}

// New pairs come first and are followed by the old pairs whose names the new ones lack. Worked
// through the first row: a=1 and b=2 are taken, old b=0 is dropped because b is already present,
// and c=3 is appended, giving "a=1; b=2; c=3". A new pair valued "deleted" removes its name from
// the merge but stays in the second argument. Duplicate names among the old pairs keep only the
// first.
TEST(MergeCookiesTest, Examples) {
    struct Case {
        const char* oldCookies;
        const char* newCookies;
        const char* merged;
        const char* newAfter;
    };
    const Case cases[] = {
        {"b=0; c=3", "a=1; b=2", "a=1; b=2; c=3", "a=1;b=2"},
        {"a=1;b=2", "", "a=1; b=2", ""},
        {"sid=9; k=1", "sid=deleted", "k=1", "sid=deleted"},
        {"a=1; b=2", "b=deleted", "a=1", "b=deleted"},
        {"k=1; k=2", "", "k=1", ""},
        {"", "a=1; a=2", "a=1; a=2", "a=1;a=2"},
        {"", "", "", ""},
        {"a=x y", "", "a=xy", ""},                   // spaces inside values vanish
        {"a=1", "a=1; a=1", "a=1", "a=1;a=1"},       // exact repeats appear once
        {"flag; a=1", "flag", "flag; a=1", "flag"},  // a bare pair is its own name
        {"A=1", "a=2", "a=2; A=1", "a=2"},           // names are case-sensitive
        {"a=1;", "b=2;", "b=2; a=1", "b=2;"},        // a trailing separator leaves no stray piece
    };
    for (const Case& c : cases) {
        // These are copies, because MergeCookies writes into both arguments and the const table
        // must stay untouched.
        Text oldCookies = c.oldCookies;
        Text newCookies = c.newCookies;
        const Text result = MergeCookies(oldCookies, newCookies);
        EXPECT_EQ(result, c.merged) << "old '" << c.oldCookies << "' new '" << c.newCookies << "'";
        EXPECT_EQ(oldCookies, c.merged) << "the first argument receives the result";
        EXPECT_EQ(newCookies, c.newAfter) << "the second argument comes back without spaces";
    }
}

// The name is the trimmed text before the first '='. A pair without '=' is its own name, and "=v"
// has an empty name.
TEST(CookieNameTest, NameOfPair) {
    EXPECT_EQ(CookieName(" k =v"), "k");
    EXPECT_EQ(CookieName("flag"), "flag");
    EXPECT_EQ(CookieName("a=b=c"), "a");
    EXPECT_EQ(CookieName("=v"), "");
}

// HasCookieNamed compares trimmed names case-sensitively. IndexOfItem counts from 1, compares
// whole items byte for byte, reports the first of any duplicates, and gives -1 when the item is
// absent or the list is empty.
TEST(CookieListTest, HasCookieNamedAndIndexOfItem) {
    const std::vector<Text> pairs = {"a=1", " b =2", "flag"};
    EXPECT_TRUE(HasCookieNamed(pairs, "b"));
    EXPECT_TRUE(HasCookieNamed(pairs, "flag"));
    EXPECT_FALSE(HasCookieNamed(pairs, "A"));
    EXPECT_FALSE(HasCookieNamed({}, ""));

    EXPECT_EQ(IndexOfItem(pairs, "a=1"), 1);
    EXPECT_EQ(IndexOfItem(pairs, "flag"), 3);
    EXPECT_EQ(IndexOfItem(pairs, "b=2"), -1);  // byte for byte, blanks included
    EXPECT_EQ(IndexOfItem({"x", "x"}, "x"), 1);
    EXPECT_EQ(IndexOfItem({}, ""), -1);
}

// Items are split on the given separator, and the first occurrence of each is kept in order,
// case-sensitively. The items are rejoined with the same separator, and text without the separator
// comes back unchanged.
TEST(RemoveDuplicateItemsTest, KeepsFirstOccurrences) {
    EXPECT_EQ(RemoveDuplicateItems("a; b; a; c", "; "), "a; b; c");
    EXPECT_EQ(RemoveDuplicateItems("", "; "), "");
    EXPECT_EQ(RemoveDuplicateItems("a;A;a", ";"), "a;A");
    EXPECT_EQ(RemoveDuplicateItems("x", ", "), "x");
}

}  // namespace
}  // namespace djfetch
