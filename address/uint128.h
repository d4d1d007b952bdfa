// The 128-bit unsigned integer that holds an IPv6 address, and the count of addresses
// of a block, a set or a plan, which needs more: 2^128 addresses fill the IPv6 space.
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

// A count of occurrences, or of their weights, and the sums of such counts: exact up to
// 2^128 - 1. Past that a sum is refused, never wrapped or held at its largest.
using Count = uint128;
inline constexpr Count largest_total = ~Count{0};

// Adds `amount` to the total; false, the total left as it was, when the sum would pass
// 2^128 - 1. The total of everything counted bounds every count and every sum of counts
// taken from it, so this is the only test any of them needs.
[[nodiscard]] constexpr bool add_to_total(Count& total, Count amount) {
    if (amount > largest_total - total) return false;
    total += amount;
    return true;
}

// Whether a * b >= c * d, the products exact in 192 bits.
constexpr bool product_at_least(uint128 a, std::uint64_t b, uint128 c, std::uint64_t d) {
    struct Wide {
        std::uint64_t top;
        uint128 bottom;
    };
    auto times = [](uint128 value, std::uint64_t factor) {
        uint128 low = static_cast<uint128>(low_half(value)) * factor;
        uint128 high = static_cast<uint128>(high_half(value)) * factor;
        uint128 bottom = low + (high << 64);
        return Wide{high_half(high) + (bottom < low ? 1u : 0u), bottom};
    };
    Wide left = times(a, b);
    Wide right = times(c, d);
    return left.top != right.top ? left.top > right.top : left.bottom >= right.bottom;
}

// A number of addresses: `spaces` whole 2^128s and `value` more. One family's space holds
// 2^128 at most, so a block or a set counts one space at most; a plan of many subnets of
// the IPv6 space may ask for more.
struct AddressCount {
    std::uint64_t spaces = 0;
    uint128 value = 0;

    // 2^bits, bits from 0 to 128.
    static constexpr AddressCount power_of_two(int bits) {
        return bits >= 128 ? AddressCount{1, 0} : AddressCount{0, uint128{1} << bits};
    }

    friend constexpr auto operator<=>(const AddressCount&, const AddressCount&) = default;
};

// The addresses from first to last inclusive, first <= last.
constexpr AddressCount count_from_to(uint128 first, uint128 last) {
    uint128 difference = last - first;
    if (difference == ~uint128{0}) return {1, 0};
    return {0, difference + 1};
}

constexpr AddressCount operator+(AddressCount a, AddressCount b) {
    uint128 sum = a.value + b.value;
    std::uint64_t carry = sum < a.value ? 1 : 0;
    return {a.spaces + b.spaces + carry, sum};
}

// a - b, for b <= a.
constexpr AddressCount operator-(AddressCount a, AddressCount b) {
    std::uint64_t borrow = a.value < b.value ? 1 : 0;
    return {a.spaces - b.spaces - borrow, a.value - b.value};
}

// count - amount, for amount <= count (the hosts of a block are its addresses less one or two).
constexpr AddressCount minus(AddressCount count, uint128 amount) { return count - AddressCount{0, amount}; }

}  // namespace netsift
