#pragma once
#include <string>
#include <string_view>

namespace zorvi::server::crypto {

// Must run once before any other call (libsodium's initialisation).
void initialize();

// A new session token: 32 random bytes as base64url without padding.
std::string newToken();
// A new verification code: six random decimal digits.
std::string newCode();
// `length` random characters of `alphabet` (at most 256 characters), each equally likely.
std::string randomText(std::string_view alphabet, std::size_t length);
// SHA-256 of the text, as lower-case hex.
std::string sha256Hex(std::string_view text);
// Comparison whose time does not depend on where the texts differ.
bool equalConstantTime(std::string_view a, std::string_view b);

}  // namespace zorvi::server::crypto
