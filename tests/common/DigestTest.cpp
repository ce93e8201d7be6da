/*
 * Compares sha256Hex with known digests for inputs from the empty string to 4097 bytes.
 */
#include "common/Digest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Expected digests from `sha256sum`; the first three are the FIPS 180-2 examples.
TEST(Digest, Sha256Vectors) {
    // Starts with a zero byte, so code that stopped at a terminator would hash nothing of it.
    std::string everyByte;
    for (int b = 0; b < 256; ++b) {
        everyByte += static_cast<char>(b);
    }
    // The 56-byte text needs a second 64-byte block, as the padding and length no longer fit in
    // the first. The last two inputs lie on either side of 4096 bytes.
    const std::pair<std::string, const char*> vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {everyByte, "40aff2e9d2d8922e47afd4648e6967497158785fbd1da870e7110266bf944880"},
        {std::string(4096, 'a'),
         "c93eee2d0db02f10acc7460d9576e122dcf8cd53c4bf8dfcae1b3e74ebcfff5a"},
        {std::string(4097, 'a'),
         "4e369b5618643c3abddd027b650bfa54810be3b418028a7c9d82299a59d008e8"},
    };
    for (const auto& [bytes, digest] : vectors) {
        EXPECT_EQ(sha256Hex(bytes), digest) << bytes.size() << " bytes";
    }
}

} // namespace
