// The 128-bit unsigned integer that holds an IPv6 address, and the count of addresses
// of a block or a set, which needs one bit more: 2^128 addresses fill the IPv6 space.
#pragma once

#include <cstdint>

namespace netsift {

// g++ and clang have the type on every 64-bit target netsift is built for.
__extension__ using uint128 = unsigned __int128;

constexpr uint128 make_uint128(std::uint64_t high, std::uint64_t low) {
    return (static_cast<uint128>(high) << 64) | low;
}
constexpr std::uint64_t high_half(uint128 value) { return static_cast<std::uint64_t>(value >> 64); }
constexpr std::uint64_t low_half(uint128 value) { return static_cast<std::uint64_t>(value); }

// A number of addresses, 0 to 2^128: `beyond` is the 129th bit, set only for 2^128 itself.
struct AddressCount {
    bool beyond = false;
    uint128 value = 0;

    friend constexpr bool operator==(const AddressCount&, const AddressCount&) = default;
};

// The addresses from first to last inclusive, first <= last.
constexpr AddressCount count_from_to(uint128 first, uint128 last) {
    uint128 difference = last - first;
    if (difference == ~uint128{0}) return {true, 0};
    return {false, difference + 1};
}

// Sums of disjoint parts of one family's space never pass 2^128.
constexpr AddressCount operator+(AddressCount a, AddressCount b) {
    uint128 sum = a.value + b.value;
    bool carry = sum < a.value;
    return {a.beyond || b.beyond || carry, sum};
}

// count - amount, for amount <= count (the hosts of a block are its addresses less one or two).
constexpr AddressCount minus(AddressCount count, uint128 amount) {
    if (count.beyond) return {amount == 0, 0 - amount};
    return {false, count.value - amount};
}

}  // namespace netsift
