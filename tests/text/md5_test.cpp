/*
 * Tests Md5Hex against the RFC 1321 vectors and against its case and short-form options. It also
 * tests HashHex, which takes an algorithm code and a digest buffer length and answers with
 * uppercase hex, or with the empty text when either is refused.
 */
#include "text/md5.h"

#include <gtest/gtest.h>

namespace djfetch {
namespace {

// The test suite of RFC 1321, appendix A.5.
TEST(Md5HexTest, Rfc1321Suite) {
    struct Case {
        std::string data;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string("\0", 1), "93b885adfe0da089cdf634904fd59f71"},  // zero bytes are data
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Md5Hex(c.data), c.digest) << "'" << c.data << "'";
    }
}

TEST(Md5HexTest, CaseAndShortForm) {
    EXPECT_EQ(Md5Hex("abc", true), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(Md5Hex("abc", false), "900150983cd24fb0d6963f7d28e17f72");
    // The short form is the middle 16 hex characters of the full digest, positions 8 through 23:
    // 900150983cd24fb0d6963f7d28e17f72 gives 3cd24fb0d6963f7d. A nullopt case argument leaves it
    // lower-case.
    EXPECT_EQ(Md5Hex("abc", std::nullopt, true), "3cd24fb0d6963f7d");
    EXPECT_EQ(Md5Hex("abc", true, true), "3CD24FB0D6963F7D");
}

TEST(HashHexTest, AlgorithmAndLength) {
    // HashHex answers in upper case. Its length is checked against the 16-byte digest: 16 and 32
    // both give all 32 hex characters, while 8 and 0 give nothing.
    EXPECT_EQ(HashHex("abc", kAlgorithmMd5, 16), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(HashHex("abc", 0x8004, 20), "");  // only MD5 is known
    EXPECT_EQ(HashHex("abc", 0, 16), "");
    EXPECT_EQ(HashHex("abc", kAlgorithmMd5, 8), "");  // too short a buffer for the digest
    EXPECT_EQ(HashHex("abc", kAlgorithmMd5, 0), "");
    EXPECT_EQ(HashHex("abc", kAlgorithmMd5, 32), "900150983CD24FB0D6963F7D28E17F72");
}

}  // namespace
}  // namespace djfetch
