#include "common/Base64.h"

#include <gtest/gtest.h>

namespace {

std::vector<unsigned char> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

std::string encode(const std::string& bytes) {
    return base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                        static_cast<unsigned int>(bytes.size()));
}

TEST(Base64, AlphabetInStandardOrder) {
    ASSERT_EQ(base64Alphabet.size(), 64u);
    EXPECT_EQ(base64Alphabet, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
}

TEST(Base64, Rfc4648Vectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, coded] : vectors) {
        EXPECT_EQ(encode(plain), coded);
        EXPECT_EQ(base64Decode(coded), bytesOf(plain)) << coded;
    }
    EXPECT_EQ(base64Encode(nullptr, 0), "");
}

TEST(Base64, EveryByteValueRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    // Three lengths so that each padding case carries high and zero bytes.
    for (std::size_t cut : {256u, 255u, 254u}) {
        const std::string bytes = all.substr(256 - cut);
        const std::string coded = encode(bytes);
        EXPECT_EQ(coded.size(), (cut + 2) / 3 * 4);
        EXPECT_EQ(base64Decode(coded), bytesOf(bytes));
    }
}

TEST(Base64, DecodingIsLenientAtTheEndAndStopsAtForeignCharacters) {
    const std::pair<const char*, const char*> cases[] = {
        {"Zg", "f"},                                 // padding is not required
        {"Zm8", "fo"},         {"Zm9vY", "foo"},     // 4n+1 characters: the last one is ignored
        {"Zm9v\nYmFy", "foo"},                       // a line break ends the text
        {"Zm9v YmFy", "foo"},  {"Zm9v=YmFy", "foo"}, // so does '=' in the middle
        {"Zm9v-_", "foo"},                           // URL-safe digits are outside the alphabet
        {"=Zm9v", ""},         {"*Zm9v", ""},
        {"Zh==", "f"}, // unused low bits are dropped unchecked
    };
    for (const auto& [coded, plain] : cases) {
        EXPECT_EQ(base64Decode(coded), bytesOf(plain)) << coded;
    }
}

} // namespace
