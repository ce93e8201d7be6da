/*
 * Turns a secret into Base64 text and back by adding a repeating 8-byte key and interleaving
 * random filler bytes. The key from parseScrambleKey drives both directions, which must agree on
 * the two-byte layout and the key index.
 */
#include "common/Scrambler.h"

#include "common/Base64.h"
#include "common/Hex.h"

#include <algorithm>
#include <random>
#include <vector>

std::optional<ScrambleKey> parseScrambleKey(std::string_view hex16) {
    ScrambleKey key{};
    const std::optional<std::string> bytes = hexDecode(hex16);
    if (!bytes || bytes->size() != key.size()) {
        return std::nullopt;
    }
    std::copy(bytes->begin(), bytes->end(), key.begin());
    return key;
}

std::string scrambleSecret(const std::string& secret, const ScrambleKey& key) {
    std::vector<unsigned char> scrambled;
    scrambled.reserve(2 * secret.size());
    // The fillers carry no information; a fresh generator per call keeps calls independent.
    std::random_device device;
    std::mt19937 generator(device());
    for (std::size_t i = 0; i < secret.size(); ++i) {
        const auto byte = static_cast<unsigned char>(secret[i]);
        // The sum wraps modulo 256 and the subtraction in unscrambleSecret wraps back: 0xF0 with
        // key byte 0x20 is stored as 0x10 and returns as 0xF0.
        scrambled.push_back(static_cast<unsigned char>(byte + key[i % key.size()]));
        scrambled.push_back(static_cast<unsigned char>(generator() % 256));
    }
    return base64Encode(scrambled.data(), static_cast<unsigned int>(scrambled.size()));
}

std::string unscrambleSecret(const std::string& text, const ScrambleKey& key) {
    const std::vector<unsigned char> decoded = base64Decode(text);
    std::string secret;
    secret.reserve((decoded.size() + 1) / 2);
    // Stepping by two skips the fillers; e / 2 is the byte's index in the secret.
    for (std::size_t e = 0; e < decoded.size(); e += 2) {
        secret +=
            static_cast<char>(static_cast<unsigned char>(decoded[e] - key[(e / 2) % key.size()]));
    }
    return secret;
}
