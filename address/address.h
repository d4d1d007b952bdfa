// Addresses and networks of both families as small values to copy and compare.
#pragma once

#include <compare>
#include <cstdint>

#include "address/bits.h"
#include "address/uint128.h"

namespace netsift {

enum class Family : std::uint8_t { ipv4 = 4, ipv6 = 6 };

constexpr int bit_width(Family family) { return family == Family::ipv4 ? 32 : 128; }

// Every address of the family: the low 32 bits for IPv4, all 128 for IPv6.
constexpr uint128 all_ones(Family family) {
    return family == Family::ipv4 ? uint128{0xffffffffu} : ~uint128{0};
}

// The host part of a prefix, the wildcard: the bits the prefix leaves free.
constexpr uint128 host_mask(Family family, int prefix) { return low_ones<uint128>(bit_width(family) - prefix); }

// The network part of a prefix: its `prefix` high bits of the family's width set.
constexpr uint128 prefix_mask(Family family, int prefix) { return all_ones(family) & ~host_mask(family, prefix); }

// One address. An IPv4 address lives in the low 32 bits, so the one comparison orders
// every IPv4 address before every IPv6 address and each family by value.
struct Address {
    Family family = Family::ipv4;
    uint128 bits = 0;

    static constexpr Address ipv4(std::uint32_t value) { return {Family::ipv4, value}; }
    static constexpr Address ipv6(uint128 value) { return {Family::ipv6, value}; }

    friend constexpr auto operator<=>(const Address&, const Address&) = default;
};

// A network as it was written: the address keeps any host bits it was given.
struct Network {
    Address address;
    int prefix = 0;  // 0 to bit_width(address.family)

    friend constexpr bool operator==(const Network&, const Network&) = default;
};

constexpr Address network_address(Network network) {
    Family family = network.address.family;
    return {family, network.address.bits & prefix_mask(family, network.prefix)};
}

constexpr Address last_address(Network network) {
    Family family = network.address.family;
    return {family, network.address.bits | host_mask(family, network.prefix)};
}

constexpr AddressCount address_count(Network network) {
    return count_from_to(network_address(network).bits, last_address(network).bits);
}

// Inclusive addresses of one family, first <= last; what one entry of a list stands for.
struct AddressRange {
    Family family = Family::ipv4;
    uint128 first = 0;
    uint128 last = 0;

    friend constexpr bool operator==(const AddressRange&, const AddressRange&) = default;
};

}  // namespace netsift
