/*
 * Wraps libsodium's random, hashing and comparison functions, turning its NUL-terminated C output
 * into std::string.
 */
#include "Crypto.h"

#include <sodium.h>

#include <array>
#include <cstdio>
#include <stdexcept>

namespace zorvi::server::crypto {

void initialize()
{
    // A repeated call returns 1, which is no failure.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
}

std::string newToken()
{
    std::array<unsigned char, 32> bytes;
    randombytes_buf(bytes.data(), bytes.size());
    // The length includes the closing NUL: 32 bytes need 43 characters plus one. The resize below
    // cuts it off.
    std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    text.resize(text.find('\0'));
    sodium_memzero(bytes.data(), bytes.size());
    return text;
}

std::string newCode()
{
    char digits[8];
    // Uniform over 0 to 999999, and padded so that 42 becomes "000042".
    std::snprintf(digits, sizeof digits, "%06u", static_cast<unsigned>(randombytes_uniform(1'000'000)));
    return digits;
}

std::string randomText(std::string_view alphabet, std::size_t length)
{
    std::string out(length, '\0');
    // The alphabet must not be empty, as index 0 would then be read from nothing.
    for (char& c : out)
        c = alphabet[randombytes_uniform(static_cast<std::uint32_t>(alphabet.size()))];
    return out;
}

std::string sha256Hex(std::string_view text)
{
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest;
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
    // One extra byte for the NUL that sodium_bin2hex writes; pop_back leaves 64 characters.
    std::string hex(digest.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    hex.pop_back();
    return hex;
}

bool equalConstantTime(std::string_view a, std::string_view b)
{
    // sodium_memcmp takes one length for both, so unequal lengths return early and only the
    // content is compared in constant time.
    if (a.size() != b.size())
        return false;
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace zorvi::server::crypto
