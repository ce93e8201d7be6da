// Base64 decoding and the scrambler's unscrambling on arbitrary text, plus the round trips on
// arbitrary bytes. Decoding reads exactly the leading run of alphabet characters; encoding and
// decoding undo each other; the certificate loader's OpenSSL decoder agrees with ours on
// canonical text; scrambled secrets come back; a scramble key is exactly 16 hex digits.
#include "FuzzSupport.h"

#include "common/Base64.h"
#include "common/ClientCredentials.h"
#include "common/Scrambler.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::size_t decodedSize(std::size_t digits) {
    static constexpr std::size_t rest[] = {0, 0, 1, 2};
    return digits / 4 * 3 + rest[digits % 4];
}

void checkDecode(const std::string& text) {
    const std::size_t digits = std::min(text.find_first_not_of(base64Alphabet), text.size());
    const std::vector<unsigned char> bytes = base64Decode(text);
    FUZZ_CHECK(bytes.size() == decodedSize(digits));
    FUZZ_CHECK(base64Decode(text.substr(0, digits)) == bytes);
    const std::string encoded = base64Encode(bytes.data(), static_cast<unsigned int>(bytes.size()));
    if (digits % 4 == 0) {
        // Whole groups carry no dropped bits: encoding gives the digits back.
        FUZZ_CHECK(encoded == text.substr(0, digits));
    }
    if (!text.empty() && encoded == text) {
        FUZZ_CHECK(base64DecodeBio(text) == bytes);
    }
}

void checkEncode(const std::string& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::string text = base64Encode(data, static_cast<unsigned int>(bytes.size()));
    FUZZ_CHECK(text.size() == (bytes.size() + 2) / 3 * 4);
    const std::size_t digits = std::min(text.find_first_not_of(base64Alphabet), text.size());
    FUZZ_CHECK(text.find_first_not_of('=', digits) == std::string::npos);
    FUZZ_CHECK(text.size() - digits <= 2);
    const std::vector<unsigned char> back = base64Decode(text);
    FUZZ_CHECK(std::equal(back.begin(), back.end(), data, data + bytes.size()));
    if (!bytes.empty()) {
        const std::vector<unsigned char> viaOpenSsl = base64DecodeBio(text);
        FUZZ_CHECK(std::equal(viaOpenSsl.begin(), viaOpenSsl.end(), data, data + bytes.size()));
    }
}

void checkScrambleKey(const std::string& text) {
    const std::string hex = text.substr(0, 16);
    const bool isKey = hex.size() == 16 && std::all_of(hex.begin(), hex.end(), [](char c) {
                           return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                       });
    const std::optional<ScrambleKey> key = parseScrambleKey(hex);
    FUZZ_CHECK(key.has_value() == isKey);
    if (key) {
        std::string printed;
        for (const unsigned char byte : *key) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02x", byte);
            printed += pair;
        }
        std::string lower = hex;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](char c) { return static_cast<char>(std::tolower(c)); });
        FUZZ_CHECK(printed == lower);
    }
}

void checkScrambler(const std::string& input) {
    // The first eight bytes are the key, the rest is the secret and the text to unscramble.
    ScrambleKey key{};
    std::copy_n(input.begin(), std::min(input.size(), key.size()), key.begin());
    const std::string rest = input.substr(std::min(input.size(), key.size()));

    const std::string scrambled = scrambleSecret(rest, key);
    FUZZ_CHECK(scrambled.size() == (2 * rest.size() + 2) / 3 * 4);
    FUZZ_CHECK(unscrambleSecret(scrambled, key) == rest);

    const std::string secret = unscrambleSecret(rest, key);
    FUZZ_CHECK(secret.size() == (base64Decode(rest).size() + 1) / 2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    checkDecode(input);
    checkEncode(input);
    checkScrambleKey(input);
    checkScrambler(input);
    return 0;
}
