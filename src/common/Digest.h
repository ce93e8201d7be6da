#pragma once
// The one SHA-256 of the program (OpenSSL's).
#include <string>
#include <string_view>

// SHA-256 of `bytes` as 64 lowercase hexadecimal characters. Raises std::runtime_error when
// OpenSSL cannot compute it (no provider offers SHA-256).
std::string sha256Hex(std::string_view bytes);
