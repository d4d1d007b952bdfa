// AES-128 through libgcrypt, for the Windows build: Debian has a MinGW build of libgcrypt
// and none of OpenSSL.
#include "pseudonyms/aes.h"

#include <gcrypt.h>

namespace netsift {

namespace {

gcry_cipher_hd_t handle_of(void* context) { return static_cast<gcry_cipher_hd_t>(context); }

// libgcrypt must be told its version and that set-up is done before its first cipher; a
// static's initialisation runs once, whichever thread comes first.
bool library_ready() {
    static const bool ready = [] {
        if (gcry_check_version(GCRYPT_VERSION) == nullptr) return false;
        // No key here is kept in locked memory: the key file itself lies on disk.
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    return ready;
}

}  // namespace

Aes128::Aes128(const AesKey& key) {
    if (!library_ready()) throw CipherUnavailable("AES: libgcrypt is older than the one netsift was built with");
    gcry_cipher_hd_t handle = nullptr;
    if (gcry_cipher_open(&handle, GCRY_CIPHER_AES128, GCRY_CIPHER_MODE_ECB, 0) != 0) {
        throw CipherUnavailable("AES-128 is not available in libgcrypt");
    }
    if (gcry_cipher_setkey(handle, key.data(), key.size()) != 0) {
        gcry_cipher_close(handle);
        throw CipherUnavailable("AES: libgcrypt refused the key");
    }
    context_ = handle;
}

Aes128::~Aes128() { gcry_cipher_close(handle_of(context_)); }

void Aes128::encrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
    std::size_t bytes = blocks * block_bytes;
    gcry_error_t failure = in == out ? gcry_cipher_encrypt(handle_of(context_), out, bytes, nullptr, 0)
                                     : gcry_cipher_encrypt(handle_of(context_), out, bytes, in, bytes);
    if (failure != 0) throw CipherUnavailable("AES: libgcrypt failed to encrypt");
}

}  // namespace netsift
