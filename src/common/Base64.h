#pragma once
// Standard Base64 (RFC 4648, section 4) between bytes and 8-bit text. The scrambler stores its
// bytes in the ini files this way.
#include <string>
#include <vector>

// The 64 digits in their standard order: character k is the digit of the 6-bit value k.
extern const std::string base64Alphabet;

// Plain RFC 4648 encoding with '=' padding and no line breaks; no bytes give the empty text.
std::string base64Encode(const unsigned char* data, unsigned int length);

// Lenient at the end, strict about characters: decoding stops at the first '=' or the first
// character outside the alphabet, and a last incomplete group gives the bytes it holds (a
// single last character gives none). Never fails.
std::vector<unsigned char> base64Decode(const std::string& text);
