/*
 * Checks hexEncode, hexDecode and hexDigitValue against fixed texts and against each other.
 * Encoding follows the requested letter case, while decoding takes either case and returns an
 * empty optional for text that is not made of digit pairs. Bytes travel in std::string, so zero
 * bytes and values above ASCII must pass through unchanged.
 */
#include "common/Hex.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

// Holds the 256 byte values in ascending order, so the expected text is simply 00 to ff counted
// upwards.
std::string everyByte() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) {
        bytes += static_cast<char>(b);
    }
    return bytes;
}

// Expected texts from `xxd -p` and `xxd -u -p`.
TEST(Hex, EncodesInEitherCase) {
    struct Case {
        std::string bytes;
        const char* lower;
        const char* upper;
    };
    // The s suffix keeps the literal's full length; without it the entry that begins with a zero
    // byte would become an empty string. The empty row shows that no digits decode to an empty
    // value, which is a success and not a missing result.
    const Case cases[] = {
        {"", "", ""},
        {"abc", "616263", "616263"},
        {"\x00\x7f\x80\xff"s, "007f80ff", "007F80FF"},
        {"\r\n "s, "0d0a20", "0D0A20"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hexEncode(c.bytes, HexCase::Lower), c.lower);
        EXPECT_EQ(hexEncode(c.bytes, HexCase::Upper), c.upper);
        EXPECT_EQ(hexDecode(c.lower), c.bytes) << c.lower;
        EXPECT_EQ(hexDecode(c.upper), c.bytes) << c.upper;
    }
}

TEST(Hex, EveryByteValueRoundTrips) {
    const std::string lower = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"
                              "202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f"
                              "404142434445464748494a4b4c4d4e4f505152535455565758595a5b5c5d5e5f"
                              "606162636465666768696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f"
                              "808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f"
                              "a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8b9babbbcbdbebf"
                              "c0c1c2c3c4c5c6c7c8c9cacbcccdcecfd0d1d2d3d4d5d6d7d8d9dadbdcdddedf"
                              "e0e1e2e3e4e5e6e7e8e9eaebecedeeeff0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";
    const std::string upper = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"
                              "202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F"
                              "404142434445464748494A4B4C4D4E4F505152535455565758595A5B5C5D5E5F"
                              "606162636465666768696A6B6C6D6E6F707172737475767778797A7B7C7D7E7F"
                              "808182838485868788898A8B8C8D8E8F909192939495969798999A9B9C9D9E9F"
                              "A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7B8B9BABBBCBDBEBF"
                              "C0C1C2C3C4C5C6C7C8C9CACBCCCDCECFD0D1D2D3D4D5D6D7D8D9DADBDCDDDEDF"
                              "E0E1E2E3E4E5E6E7E8E9EAEBECEDEEEFF0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF";
    EXPECT_EQ(hexEncode(everyByte(), HexCase::Lower), lower);
    EXPECT_EQ(hexEncode(everyByte(), HexCase::Upper), upper);
    EXPECT_EQ(hexDecode(lower), everyByte());
    EXPECT_EQ(hexDecode(upper), everyByte());
    EXPECT_EQ(hexDecode("aBcD"), "\xab\xcd"s) << "mixed case";
}

// Covers odd lengths, a non-digit in either place of a pair, and the blanks, signs and 0x prefix
// that number parsers often accept. "0\0" has an even length, so only a check of its zero byte can
// reject it.
TEST(Hex, DecodeTakesOnlyPairsOfDigits) {
    for (const std::string& bad :
         {"a"s, "abc"s, "0g"s, "g0"s, " 1"s, "1 "s, "+1"s, "-1"s, "0x1f"s, "0\0"s, "\xc3\xa1"s}) {
        // The input is printed in hex because some of the rejected strings hold bytes that would
        // not show in a message.
        EXPECT_FALSE(hexDecode(bad).has_value()) << hexEncode(bad, HexCase::Upper);
    }
}

// Letters give 10 to 15 in both cases, and -1 marks a character that is no digit, so callers must
// test for it before combining two values.
TEST(Hex, DigitValues) {
    EXPECT_EQ(hexDigitValue('0'), 0);
    EXPECT_EQ(hexDigitValue('9'), 9);
    EXPECT_EQ(hexDigitValue('a'), 10);
    EXPECT_EQ(hexDigitValue('F'), 15);
    // The neighbours of the digit ranges, and bytes above ASCII (negative as a char).
    for (const char c : {'/', ':', '@', 'G', '`', 'g', '\0', '\x80', '\xff'}) {
        EXPECT_EQ(hexDigitValue(c), -1) << static_cast<int>(c);
    }
}

} // namespace
