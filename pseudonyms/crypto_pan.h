// Crypto-PAn: keyed, prefix-preserving pseudonyms of IPv4 and IPv6 addresses. Two addresses
// whose first k bits agree get pseudonyms whose first k bits agree, and no more.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "address/uint128.h"
#include "pseudonyms/aes.h"

namespace netsift {

// The secret: the first 16 bytes are the AES key, the last 16 are encrypted into the pad.
using PseudonymKey = std::array<std::uint8_t, 32>;

// For an address a of W bits (32 or 128), a_1 the most significant: with E the AES-128
// encryption under the key's first 16 bytes and the pad P = E(the key's last 16 bytes), a
// 128-bit block, bit i of the pseudonym (i = 0 .. W-1, from the most significant) is
//     a_i xor (the first bit of E(B_i)),
// where B_i is the 128-bit block whose first i bits are a's first i bits and whose other
// 128 - i bits are P's bits at the same places. For W = 32 this is the published IPv4
// algorithm (the address takes the first 32 bits of the block, the pad the rest); IPv6
// is the same with W = 128, the block being the address's first i bits and P's last 128 - i.
//
// Bit i depends on a's first i bits only, so the flips of a prefix once computed serve
// every address under it: each family keeps the flips of the last prefixes seen at a few
// depths, and an address computes only the bits past the deepest prefix found, their
// blocks encrypted in one call. One instance serves one thread.
class CryptoPan {
public:
    // Throws CipherUnavailable.
    explicit CryptoPan(const PseudonymKey& key);
    ~CryptoPan();
    CryptoPan(const CryptoPan&) = delete;
    CryptoPan& operator=(const CryptoPan&) = delete;

    std::uint32_t ipv4(std::uint32_t address);
    uint128 ipv6(uint128 address);

private:
    struct Memos;

    // The flips of bits from .. width-1 of the address, its bits at the top of the value.
    uint128 flips_past(uint128 address, int from, int width);

    Aes128 cipher_;
    uint128 pad_ = 0;
    std::unique_ptr<Memos> memos_;
    // The blocks B_i of one address, encrypted in place.
    alignas(16) std::array<std::uint8_t, 128 * Aes128::block_bytes> blocks_{};
};

}  // namespace netsift
