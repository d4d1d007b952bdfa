// The small rules of the unsigned integers an address lives in, std::uint32_t for IPv4 and
// uint128 for IPv6 (which the standard's <bit> does not take): their width, the zero bits
// at either end, and the host part of a prefix.
#pragma once

#include <bit>
#include <cstdint>

#include "address/uint128.h"

namespace netsift {

// The bits of the type: 32, 64 or 128.
template <class Bits>
inline constexpr int bits_in = static_cast<int>(sizeof(Bits) * 8);

// The zero bits above the highest one bit; the type's width for zero.
template <class Bits>
constexpr int leading_zeros(Bits value) {
    if constexpr (sizeof(Bits) > 8) {
        return high_half(value) != 0 ? std::countl_zero(high_half(value)) : 64 + std::countl_zero(low_half(value));
    } else {
        return std::countl_zero(value);
    }
}

// The zero bits below the lowest one bit; the type's width for zero.
template <class Bits>
constexpr int trailing_zeros(Bits value) {
    if constexpr (sizeof(Bits) > 8) {
        return low_half(value) != 0 ? std::countr_zero(low_half(value)) : 64 + std::countr_zero(high_half(value));
    } else {
        return std::countr_zero(value);
    }
}

// The bits the value needs, as std::bit_width.
template <class Bits>
constexpr int bit_width(Bits value) {
    return bits_in<Bits> - leading_zeros(value);
}

// The place of the highest one bit of a value that is not zero, from 0.
template <class Bits>
constexpr int highest_bit(Bits value) {
    return bit_width(value) - 1;
}

// The low `count` bits set, count from 0 to the type's width: the host part of a prefix
// `count` bits short of the width.
template <class Bits>
constexpr Bits low_ones(int count) {
    return count >= bits_in<Bits> ? static_cast<Bits>(~Bits{0}) : static_cast<Bits>((Bits{1} << count) - 1);
}

// The key's network of `prefix` in a family of `width` bits: its host bits cleared.
template <class Bits>
constexpr Bits network_bits(Bits key, int width, int prefix) {
    return static_cast<Bits>(key & ~low_ones<Bits>(width - prefix));
}

}  // namespace netsift
