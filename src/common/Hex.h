#pragma once
// Bytes as hexadecimal digits and back: two digits per byte, the high half first.
#include <optional>
#include <string>
#include <string_view>

// The letters a-f or A-F of an encoded text: each reader of our hex texts expects one of them.
enum class HexCase { Lower, Upper };

// Two digits per byte in the given case; the empty text for no bytes.
std::string hexEncode(std::string_view bytes, HexCase letters);

// The value 0-15 of one hexadecimal digit (either case); -1 for any other character.
int hexDigitValue(char c);

// The bytes of an even number of hexadecimal digits (either case, no prefix or blanks); nullopt
// for an odd count or any character that is no digit.
std::optional<std::string> hexDecode(std::string_view hex);
