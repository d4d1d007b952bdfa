// The usable hosts of a network. An IPv4 network leaves out its own address and its
// broadcast, an IPv6 network its own address (the Subnet-Router anycast) and has no
// broadcast; the two addresses of a /31 or /127 link and the one of a /32 or /128 are all
// hosts.
#pragma once

#include "address/address.h"

namespace netsift {

// The addresses a block of 2^host_bits addresses leaves out of its hosts: 0, 1 or 2.
constexpr int left_out_addresses(Family family, int host_bits) {
    if (host_bits < 2) return 0;
    return family == Family::ipv4 ? 2 : 1;
}

struct HostRange {
    AddressRange hosts;       // the first and the last usable host
    AddressCount count;       // how many hosts that is
    bool has_broadcast;       // IPv4 up to /30
    Address broadcast;        // the network's last address, when has_broadcast
};

constexpr HostRange host_range(Network network) {
    Family family = network.address.family;
    int host_bits = bit_width(family) - network.prefix;
    int left_out = left_out_addresses(family, host_bits);
    Address last = last_address(network);
    AddressRange hosts{family, network_address(network).bits, last.bits};
    if (left_out >= 1) ++hosts.first;
    if (left_out == 2) --hosts.last;
    return {hosts, minus(address_count(network), static_cast<uint128>(left_out)), left_out == 2, last};
}

// The host bits of the smallest block that holds `hosts` hosts (1 or more); more than the
// family's width when none does.
constexpr int host_bits_for_hosts(uint128 hosts, Family family) {
    if (hosts <= 2) return hosts == 1 ? 0 : 1;
    int width = bit_width(family);
    if (family == Family::ipv4 && hosts > all_ones(family) - 1) return width + 1;
    // Blocks of 4 or more addresses: 2^k - left_out >= hosts, that is 2^k > hosts + left_out - 1.
    uint128 needed = hosts + static_cast<uint128>(left_out_addresses(family, 2)) - 1;
    return bit_width(needed);
}

}  // namespace netsift
