#include "common/Scrambler.h"

#include "common/Base64.h"

#include <gtest/gtest.h>

namespace {

// The tests' own key; the program's key lives in installation.ini.
const ScrambleKey key = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0xF0};

TEST(Scrambler, ParsesSixteenHexDigitsOnly) {
    EXPECT_EQ(parseScrambleKey("11223344556677f0"), key);
    EXPECT_EQ(parseScrambleKey("11223344556677F0"), key);
    for (const char* bad : {"", "11223344556677F", "11223344556677F00", "11223344556677G0",
                            " 1223344556677F0", "0x223344556677F0"}) {
        EXPECT_FALSE(parseScrambleKey(bad).has_value()) << bad;
    }
}

TEST(Scrambler, LengthsFollowTheLayout) {
    EXPECT_EQ(scrambleSecret("", key), "");
    EXPECT_EQ(unscrambleSecret("", key), "");
    for (std::size_t n : {1u, 2u, 3u, 8u, 9u, 40u}) {
        const std::string text = scrambleSecret(std::string(n, 'a'), key);
        EXPECT_EQ(text.size(), 4 * ((2 * n + 2) / 3)) << n;
        EXPECT_EQ(base64Decode(text).size(), 2 * n);
    }
    // One secret byte is two scrambled bytes: three digits and one '='.
    const std::string one = scrambleSecret("x", key);
    EXPECT_EQ(one.size(), 4u);
    EXPECT_EQ(one.substr(2, 2).find('='), 1u);
    EXPECT_EQ(scrambleSecret("xyz", key).find('='), std::string::npos);
}

TEST(Scrambler, SecretBytesAreShiftedByTheKeyAtEvenPositions) {
    // Bytes 0 and 8 are equal, so their scrambled bytes are equal too.
    const std::string secret = std::string("\xF0\xFF"
                                           "abcdef\xF0",
                                           9);
    const std::vector<unsigned char> raw = base64Decode(scrambleSecret(secret, key));
    ASSERT_EQ(raw.size(), 18u);
    for (std::size_t i = 0; i < secret.size(); ++i) {
        EXPECT_EQ(raw[2 * i],
                  static_cast<unsigned char>(static_cast<unsigned char>(secret[i]) + key[i % 8]))
            << i;
    }
    EXPECT_EQ(raw[16], raw[0]);
}

TEST(Scrambler, RoundTripsWhateverTheFillers) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    for (const std::string& secret : {std::string("heslo"), std::string("Pä$$wörd\x8a"), all}) {
        const std::string first = scrambleSecret(secret, key);
        const std::string second = scrambleSecret(secret, key);
        EXPECT_EQ(first.size(), second.size());
        EXPECT_EQ(unscrambleSecret(first, key), secret);
        EXPECT_EQ(unscrambleSecret(second, key), secret);
    }
    EXPECT_NE(scrambleSecret(all, key), scrambleSecret(all, key)) << "fillers are fresh";
    const ScrambleKey other = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_NE(unscrambleSecret(scrambleSecret("heslo", key), other), "heslo");
}

TEST(Scrambler, DamagedTextsUnscrambleWhatDecodes) {
    const std::string secret = "abcdef";
    const std::vector<unsigned char> raw = base64Decode(scrambleSecret(secret, key));
    // Cut after an odd number of bytes: the last secret byte comes back without its filler.
    const std::string cut = base64Encode(raw.data(), 5);
    EXPECT_EQ(unscrambleSecret(cut, key), "abc");
    // '=' or a foreign character in the middle: only what precedes it.
    const std::string whole = scrambleSecret(secret, key); // 16 characters, 12 bytes
    EXPECT_EQ(unscrambleSecret(whole.substr(0, 8) + "=" + whole.substr(8), key), "abc");
    EXPECT_EQ(unscrambleSecret(whole.substr(0, 8) + "\n" + whole.substr(8), key), "abc");
    // A plain password typed into the ini gives one byte per even decoded position.
    EXPECT_EQ(unscrambleSecret("heslo123", key).size(), 3u);
}

} // namespace
