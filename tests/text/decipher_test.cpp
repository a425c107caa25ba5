/*
 * Tests EncipherText and DecipherText under one fixed key. An enciphered text is two uppercase hex
 * characters per plain byte followed by a nine-character check, so "ab" becomes 2 * 2 + 9 = 13
 * characters. DecipherText returns the empty text whenever the check fails. It stops at a
 * deciphered zero byte, accepts a lower-case body, and can call a callback after each byte it
 * produces.
 */
#include "text/decipher.h"

#include <gtest/gtest.h>

#include <cctype>

namespace djfetch {
namespace {

constexpr const char* kKey = "527";

TEST(DecipherTextTest, RoundTrips) {
    const Text plains[] = {"djfetch", "DJ 舞曲下载", "a", "~!@#$%^&*()_+", ""};
    for (const Text& plain : plains) {
        const Text enciphered = EncipherText(plain, kKey);
        EXPECT_EQ(enciphered.size(), 2 * plain.size() + 9);
        for (char c : enciphered) {
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F'))
                << enciphered;
        }
        EXPECT_EQ(DecipherText(enciphered, kKey), plain) << enciphered;
    }
}

TEST(DecipherTextTest, EmptyBodyWithMatchingCheckIsEmpty) {
    const Text checkOnly = EncipherText("", kKey);
    ASSERT_EQ(checkOnly.size(), 9u);
    EXPECT_EQ(DecipherText(checkOnly, kKey), "");
}

TEST(DecipherTextTest, CheckFailures) {
    const Text good = EncipherText("title", kKey);
    ASSERT_EQ(DecipherText(good, kKey), "title");

    Text lastCharChanged = good;
    // Swapping '0' and '1' always changes the character, whatever it was.
    lastCharChanged.back() = lastCharChanged.back() == '0' ? '1' : '0';
    Text firstCheckCharChanged = good;
    char& firstCheck = firstCheckCharChanged[good.size() - 9];
    firstCheck = firstCheck == '0' ? '1' : '0';
    Text lowerCaseCheck = good;
    bool lowered = false;
    // Lower-cases only the first letter found in the check, so exactly one check character differs
    // from good.
    for (std::size_t i = good.size() - 9; i < good.size(); ++i) {
        if (lowerCaseCheck[i] >= 'A' && lowerCaseCheck[i] <= 'F') {
            lowerCaseCheck[i] = static_cast<char>(lowerCaseCheck[i] + 32);
            lowered = true;
            break;
        }
    }
    // A check made only of digits has nothing to lower-case, so that case cannot be built for this
    // key.
    if (!lowered) {
        GTEST_SKIP() << "the check of this key has no letter";
    }

    struct Case {
        const char* name;
        Text enciphered;
        const char* key;
    };
    // Each case changes one thing against good; "shorter than the check" keeps eight characters,
    // which cannot hold the nine-character check.
    const Case cases[] = {
        {"last character differs", lastCharChanged, kKey},
        {"first check character differs", firstCheckCharChanged, kKey},
        {"one check letter in lower case", lowerCaseCheck, kKey},
        {"another key", good, "528"},
        {"shorter than the check", good.substr(good.size() - 8), kKey},
        {"empty", "", kKey},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecipherText(c.enciphered, c.key), "") << c.name;
    }
}

TEST(DecipherTextTest, LowerCaseBodyGivesTheSameText) {
    const Text enciphered = EncipherText("Caption", kKey);
    Text lowerBody = enciphered;
    // The loop stops before the last nine characters, so only the body is lowered and the check
    // keeps its upper case.
    for (std::size_t i = 0; i + 9 < lowerBody.size(); ++i) {
        lowerBody[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lowerBody[i])));
    }
    ASSERT_NE(lowerBody, enciphered);
    EXPECT_EQ(DecipherText(lowerBody, kKey), "Caption");
}

TEST(DecipherTextTest, ZeroByteEndsTheText) {
    const Text enciphered = EncipherText("ab", kKey);
    // The enciphered form of a zero byte is the mixing constant itself: 'a' ^ k ^ 'a'.
    const unsigned mixedA = std::stoul(enciphered.substr(0, 2), nullptr, 16);
    char zero[3];
    std::snprintf(zero, sizeof zero, "%02X", (mixedA ^ 'a') & 0xFF);
    // The new pair sits after the first byte's pair and before the second's, so deciphering
    // reaches the zero before "b"; the check is left as EncipherText made it.
    const Text withZero = enciphered.substr(0, 2) + zero + enciphered.substr(2);
    EXPECT_EQ(DecipherText(withZero, kKey), "a");
}

TEST(DecipherTextTest, OddBodyAndEventsAfterEachByte) {
    const Text enciphered = EncipherText("xyz", kKey);
    int events = 0;
    EXPECT_EQ(DecipherText(enciphered, kKey, [&] { ++events; }), "xyz");
    EXPECT_EQ(events, 3);

    // A single character left over at the end becomes a byte of its own.
    const Text odd = enciphered.substr(0, 6) + "0" + enciphered.substr(6);
    events = 0;
    // Only the first three characters are compared, since the fourth byte is whatever the lone "0"
    // deciphers to.
    EXPECT_EQ(DecipherText(odd, kKey, [&] { ++events; }).substr(0, 3), "xyz");
    EXPECT_EQ(events, 4);
}

}  // namespace
}  // namespace djfetch
