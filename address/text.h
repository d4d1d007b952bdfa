// Canonical text of addresses, networks, ranges, counts and reverse names, written into
// the caller's buffer so that printing millions of them allocates nothing. Each writer
// returns the end of what it wrote; the buffer must hold the capacity given here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "address/address.h"

namespace netsift {

inline constexpr std::size_t address_text_capacity = 48;    // the longest is 39 characters
inline constexpr std::size_t network_text_capacity = 56;    // address, slash, three digits
inline constexpr std::size_t range_text_capacity = 2 * address_text_capacity;
inline constexpr std::size_t decimal_text_capacity = 24;    // 2^64 - 1 has 20 digits
inline constexpr std::size_t count_text_capacity = 64;      // 2^192 - 1 has 58 digits
inline constexpr std::size_t reverse_pointer_capacity = 80;  // 32 nibbles, dots, "ip6.arpa"

// Decimal without sign or leading zero: octets, prefix lengths, line numbers, counts.
// Most numbers written are three digits at most, which take no loop.
inline char* write_decimal(char* out, std::uint64_t value) {
    if (value < 1000) {
        if (value >= 100) *out++ = static_cast<char>('0' + value / 100);
        if (value >= 10) *out++ = static_cast<char>('0' + value / 10 % 10);
        *out++ = static_cast<char>('0' + value % 10);
        return out;
    }
    char digits[20];
    std::size_t length = 0;
    do {
        digits[length++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (length > 0) *out++ = digits[--length];
    return out;
}

char* write_ipv4(char* out, std::uint32_t value);

// RFC 5952: lower case, no leading zeros in a group, the longest run of two or more zero
// groups as "::" (the leftmost on a tie), and an IPv4-mapped address (::ffff:0:0/96)
// with its last 32 bits dotted.
char* write_ipv6(char* out, uint128 value);

// Inline, like the network's writer, so that the address reaches its family's writer in
// registers rather than as a value built on the stack and read back.
inline char* write_address(char* out, Address address) {
    if (address.family == Family::ipv4) return write_ipv4(out, static_cast<std::uint32_t>(address.bits));
    return write_ipv6(out, address.bits);
}

// The network's own address (host bits cleared), a slash and the prefix length.
inline char* write_network(char* out, Network network) {
    out = write_address(out, network_address(network));
    *out++ = '/';
    return write_decimal(out, static_cast<unsigned>(network.prefix));
}

// FIRST-LAST.
char* write_range(char* out, AddressRange range);

// An entry in canonical form: a CIDR when the range is one block, else FIRST-LAST.
char* write_canonical_entry(char* out, AddressRange range);

// Full decimal of any count.
char* write_count(char* out, AddressCount count);
// The same of a count of occurrences; the common one, under 2^64, the short way, in the
// caller: a call for each line of tally's answer costs more than the digits of most counts.
inline char* write_count(char* out, std::uint64_t count) { return write_decimal(out, count); }
[[gnu::always_inline]] inline char* write_count(char* out, uint128 count) {
    if (high_half(count) == 0) return write_decimal(out, low_half(count));
    return write_count(out, AddressCount{0, count});
}

// The PTR name without the final dot: "77.10.168.192.in-addr.arpa", or 32 nibbles
// under "ip6.arpa".
char* write_reverse_pointer(char* out, Address address);

}  // namespace netsift
