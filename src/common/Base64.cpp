#include "common/Base64.h"

#include <array>

namespace {

// The encoder reads this array rather than base64Alphabet, so that it also works for callers
// that run before the program-wide constants are built.
constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 6-bit value of each byte, or -1 for a byte outside the alphabet.
constexpr std::array<signed char, 256> digitValues = [] {
    std::array<signed char, 256> values{};
    values.fill(-1);
    for (int k = 0; k < 64; ++k) {
        values[static_cast<unsigned char>(digits[k])] = static_cast<signed char>(k);
    }
    return values;
}();

} // namespace

const std::string base64Alphabet(digits, 64);

std::string base64Encode(const unsigned char* data, unsigned int length) {
    std::string text;
    text.reserve((static_cast<std::size_t>(length) + 2) / 3 * 4);
    unsigned int i = 0;
    for (; i + 3 <= length; i += 3) {
        const unsigned group = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        text += digits[(group >> 18) & 0x3F];
        text += digits[(group >> 12) & 0x3F];
        text += digits[(group >> 6) & 0x3F];
        text += digits[group & 0x3F];
    }
    const unsigned int rest = length - i;
    if (rest == 1) {
        const unsigned group = data[i] << 16;
        text += digits[(group >> 18) & 0x3F];
        text += digits[(group >> 12) & 0x3F];
        text += "==";
    } else if (rest == 2) {
        const unsigned group = (data[i] << 16) | (data[i + 1] << 8);
        text += digits[(group >> 18) & 0x3F];
        text += digits[(group >> 12) & 0x3F];
        text += digits[(group >> 6) & 0x3F];
        text += '=';
    }
    return text;
}

std::vector<unsigned char> base64Decode(const std::string& text) {
    std::vector<unsigned char> bytes;
    bytes.reserve(text.size() / 4 * 3 + 2);
    unsigned group = 0;
    int count = 0;
    for (const char c : text) {
        const int value = digitValues[static_cast<unsigned char>(c)];
        if (value < 0) {
            break; // '=' and every other byte outside the alphabet end the text
        }
        group = (group << 6) | static_cast<unsigned>(value);
        if (++count == 4) {
            bytes.push_back(static_cast<unsigned char>(group >> 16));
            bytes.push_back(static_cast<unsigned char>(group >> 8));
            bytes.push_back(static_cast<unsigned char>(group));
            group = 0;
            count = 0;
        }
    }
    // The bits of a last incomplete group that do not fill a byte are dropped unchecked.
    if (count == 2) {
        bytes.push_back(static_cast<unsigned char>(group >> 4));
    } else if (count == 3) {
        bytes.push_back(static_cast<unsigned char>(group >> 10));
        bytes.push_back(static_cast<unsigned char>(group >> 2));
    }
    return bytes;
}
