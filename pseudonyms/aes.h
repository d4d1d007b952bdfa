// AES-128 in ECB over many blocks at once, from a well-kept library: OpenSSL's libcrypto
// (aes_libcrypto.cc), or libgcrypt where Debian builds no OpenSSL (aes_libgcrypt.cc, Windows).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace netsift {

using AesKey = std::array<std::uint8_t, 16>;

// The library could not set the cipher up (it has no AES, or refused the key).
class CipherUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One cipher context; a thread uses its own. Many blocks in one call let the library
// pipeline them through the processor's AES instructions.
class Aes128 {
public:
    static constexpr std::size_t block_bytes = 16;

    // Throws CipherUnavailable.
    explicit Aes128(const AesKey& key);
    ~Aes128();
    Aes128(const Aes128&) = delete;
    Aes128& operator=(const Aes128&) = delete;

    // Encrypts `blocks` blocks of 16 bytes each; in and out may be the same bytes.
    void encrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks);

private:
    void* context_ = nullptr;  // the library's own handle
};

}  // namespace netsift
