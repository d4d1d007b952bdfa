// AES-128 through OpenSSL's EVP interface, which uses AES-NI where the processor has it.
#include "pseudonyms/aes.h"

#include <climits>

#include <openssl/evp.h>

namespace netsift {

namespace {

EVP_CIPHER_CTX* context_of(void* context) { return static_cast<EVP_CIPHER_CTX*>(context); }

}  // namespace

Aes128::Aes128(const AesKey& key) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (context == nullptr) throw CipherUnavailable("AES: the cipher context could not be made");
    // ECB of whole blocks: no padding, every block its own.
    if (EVP_EncryptInit_ex(context, EVP_aes_128_ecb(), nullptr, key.data(), nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(context, 0) != 1) {
        EVP_CIPHER_CTX_free(context);
        throw CipherUnavailable("AES-128 is not available in libcrypto");
    }
    context_ = context;
}

Aes128::~Aes128() { EVP_CIPHER_CTX_free(context_of(context_)); }

void Aes128::encrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
    // A call takes an int of bytes; the callers ask for a few kilobytes at most.
    constexpr std::size_t most_blocks = INT_MAX / block_bytes;
    while (blocks > 0) {
        std::size_t now = blocks < most_blocks ? blocks : most_blocks;
        int written = 0;
        if (EVP_EncryptUpdate(context_of(context_), out, &written, in, static_cast<int>(now * block_bytes)) != 1) {
            throw CipherUnavailable("AES: libcrypto failed to encrypt");
        }
        in += now * block_bytes;
        out += now * block_bytes;
        blocks -= now;
    }
}

}  // namespace netsift
