// Crypto-PAn one bit at a time, one block a call and nothing remembered: the plain
// reference that the tests and the fuzz targets hold the fast one to.
#pragma once

#include <algorithm>
#include <cstdint>

#include "address/uint128.h"
#include "pseudonyms/aes.h"
#include "pseudonyms/crypto_pan.h"

namespace netsift::testing {

class PlainCryptoPan {
public:
    explicit PlainCryptoPan(const PseudonymKey& key) : cipher_(first_half(key)) {
        std::uint8_t block[16];
        cipher_.encrypt(key.data() + 16, block, 1);
        pad_ = from_bytes(block);
    }

    std::uint32_t ipv4(std::uint32_t address) {
        return static_cast<std::uint32_t>(pseudonym(static_cast<uint128>(address) << 96, 32) >> 96);
    }
    uint128 ipv6(uint128 address) { return pseudonym(address, 128); }

private:
    static AesKey first_half(const PseudonymKey& key) {
        AesKey half;
        std::copy_n(key.begin(), 16, half.begin());
        return half;
    }
    static uint128 from_bytes(const std::uint8_t* bytes) {
        uint128 value = 0;
        for (int i = 0; i < 16; ++i) value = value << 8 | bytes[i];
        return value;
    }

    // The address at the top of the value; its first `width` bits are the answer's.
    uint128 pseudonym(uint128 address, int width) {
        uint128 answer = address;
        for (int bit = 0; bit < width; ++bit) {
            uint128 taken = bit == 0 ? 0 : ~uint128{0} << (128 - bit);
            uint128 input = (address & taken) | (pad_ & ~taken);
            std::uint8_t block[16];
            for (int i = 0; i < 16; ++i) block[i] = static_cast<std::uint8_t>(input >> (120 - 8 * i));
            cipher_.encrypt(block, block, 1);
            if ((block[0] & 0x80) != 0) answer ^= uint128{1} << (127 - bit);
        }
        return answer;
    }

    Aes128 cipher_;
    uint128 pad_ = 0;
};

}  // namespace netsift::testing
