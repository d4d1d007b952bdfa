// The usable hosts at the prefix lengths where the rule changes, and the smallest block
// for a host count on both sides of each.
#include "address/host_range.h"

#include <gtest/gtest.h>

#include "address/reader.h"
#include "address/text.h"

namespace netsift {
namespace {

std::string text_of(Address address) {
    char buffer[address_text_capacity];
    return {buffer, write_address(buffer, address)};
}

Network network_of(std::string_view text) {
    Network network;
    ReadProblem problem;
    EXPECT_TRUE(read_network(text, network, problem)) << text;
    return network;
}

TEST(HostRange, AtTheEdges) {
    struct Case {
        const char* network;
        const char* first;
        const char* last;
        AddressCount count;
        const char* broadcast;  // "" when there is none
    } cases[] = {
        {"0.0.0.0/0", "0.0.0.1", "255.255.255.254", {0, 4294967294u}, "255.255.255.255"},
        {"10.0.0.5/30", "10.0.0.5", "10.0.0.6", {0, 2}, "10.0.0.7"},
        {"10.0.0.5/31", "10.0.0.4", "10.0.0.5", {0, 2}, ""},  // a link: both are hosts
        {"10.0.0.5/32", "10.0.0.5", "10.0.0.5", {0, 1}, ""},
        {"::/0", "::1", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", {0, ~uint128{0}}, ""},
        {"2001:db8::7/126", "2001:db8::5", "2001:db8::7", {0, 3}, ""},  // no broadcast
        {"2001:db8::7/127", "2001:db8::6", "2001:db8::7", {0, 2}, ""},
        {"2001:db8::7/128", "2001:db8::7", "2001:db8::7", {0, 1}, ""},
    };
    for (const Case& c : cases) {
        HostRange range = host_range(network_of(c.network));
        Family family = range.hosts.family;
        EXPECT_EQ(text_of({family, range.hosts.first}), c.first) << c.network;
        EXPECT_EQ(text_of({family, range.hosts.last}), c.last) << c.network;
        EXPECT_EQ(range.count, c.count) << c.network;
        EXPECT_EQ(range.has_broadcast ? text_of(range.broadcast) : "", c.broadcast) << c.network;
    }
}

TEST(HostRange, SmallestBlockForHosts) {
    struct Case {
        uint128 hosts;
        Family family;
        int host_bits;
    } cases[] = {
        {1, Family::ipv4, 0},  {2, Family::ipv4, 1},  {3, Family::ipv4, 3},  // a /30 holds 2
        {2, Family::ipv6, 1},  {3, Family::ipv6, 2},  {4, Family::ipv6, 3},  // a /126 holds 3
        {0xfffffffeu, Family::ipv4, 32},
        {0xffffffffu, Family::ipv4, 33},  // more than an IPv4 network holds
        {~uint128{0}, Family::ipv6, 128},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host_bits_for_hosts(c.hosts, c.family), c.host_bits)
            << high_half(c.hosts) << ":" << low_half(c.hosts);
    }
}

}  // namespace
}  // namespace netsift
