#pragma once
// Keeps stored secrets (the certificate password in miravo.ini) out of plain sight: each byte is
// shifted by a key byte, a random filler byte follows it, and the result is written as Base64.
// This hides a password from a glance at the file; it is no encryption, and the key is an
// installation setting (installation.ini), never a constant of the program.
#include <array>
#include <optional>
#include <string>
#include <string_view>

using ScrambleKey = std::array<unsigned char, 8>;

// The key from its installation form: exactly 16 hexadecimal digits (either case), else nullopt.
std::optional<ScrambleKey> parseScrambleKey(std::string_view hex16);

// The Base64 text of 2n bytes for a secret of n bytes: byte i shifted by key[i mod 8], then a
// random filler byte. Two scramblings of one secret differ but have the same length.
std::string scrambleSecret(const std::string& secret, const ScrambleKey& key);

// The secret back. Never fails: text that is no scrambled value gives meaningless bytes (one for
// every even position of what decodes), and the empty text gives the empty secret.
std::string unscrambleSecret(const std::string& text, const ScrambleKey& key);
