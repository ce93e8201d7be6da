/*
 * Feeds the bytes to an OpenSSL digest context block by block and returns the result through
 * hexEncode; `done` carries the first failure past the remaining steps to a single throw.
 */
#include "common/Digest.h"

#include "common/Hex.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

std::string sha256Hex(std::string_view bytes) {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          &EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    bool done = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
    constexpr std::size_t block = 4096;
    // Empty input skips the loop and still gets a digest; 5000 bytes go in as 4096 and then 904.
    for (std::size_t at = 0; done && at < bytes.size(); at += block) {
        done = EVP_DigestUpdate(context.get(), bytes.data() + at,
                                std::min(block, bytes.size() - at)) == 1;
    }
    if (!done || EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        throw std::runtime_error("SHA-256 is not available");
    }
    return hexEncode(std::string_view(reinterpret_cast<const char*>(digest), length),
                     HexCase::Lower);
}
