// Address types: the first and last address of each block and the addresses just outside.
// Blocks missing from the table once fell through to their wider holder or to "global".
#include "address/address_type.h"

#include <gtest/gtest.h>

#include "address/reader.h"

namespace netsift {
namespace {

TEST(AddressType, EachBlockFromFirstToLastAndJustOutside) {
    struct Case {
        const char* address;
        // What an address outside the special blocks expects depends on the family. For IPv4 it is
        // global. For IPv6 it is global only from 2000:: up to the last address before 4000::, and
        // reserved elsewhere, so 1fff:ffff:... and 4000:: are both reserved although no special
        // block holds them.
        const char* type;
    } cases[] = {
        {"0.0.0.0", "this-host"}, {"0.0.0.1", "this-network"}, {"0.255.255.255", "this-network"}, {"1.0.0.0", "global"},
        {"9.255.255.255", "global"}, {"10.0.0.0", "private"}, {"10.255.255.255", "private"}, {"11.0.0.0", "global"},
        {"100.63.255.255", "global"}, {"100.64.0.0", "shared"}, {"100.127.255.255", "shared"}, {"100.128.0.0", "global"},
        {"126.255.255.255", "global"}, {"127.0.0.0", "loopback"}, {"127.255.255.255", "loopback"}, {"128.0.0.0", "global"},
        {"169.253.255.255", "global"}, {"169.254.0.0", "link-local"}, {"169.254.255.255", "link-local"},
        {"169.255.0.0", "global"},
        {"172.15.255.255", "global"}, {"172.16.0.0", "private"}, {"172.31.255.255", "private"}, {"172.32.0.0", "global"},
        {"191.255.255.255", "global"}, {"192.0.0.0", "service-continuity"}, {"192.0.0.7", "service-continuity"},
        {"192.0.0.8", "dummy"}, {"192.0.0.9", "pcp-anycast"}, {"192.0.0.10", "turn-anycast"},
        {"192.0.0.11", "ietf-protocol"}, {"192.0.0.169", "ietf-protocol"}, {"192.0.0.170", "nat64-discovery"},
        {"192.0.0.171", "nat64-discovery"}, {"192.0.0.172", "ietf-protocol"}, {"192.0.0.255", "ietf-protocol"},
        {"192.0.1.0", "global"}, {"192.0.2.0", "documentation"}, {"192.0.2.255", "documentation"}, {"192.0.3.0", "global"},
        {"192.31.195.255", "global"}, {"192.31.196.0", "as112"}, {"192.31.196.255", "as112"},
        {"192.31.197.0", "global"},
        {"192.52.192.255", "global"}, {"192.52.193.0", "amt"}, {"192.52.193.255", "amt"}, {"192.52.194.0", "global"},
        {"192.88.98.255", "global"}, {"192.88.99.0", "6to4-relay"}, {"192.88.99.1", "6to4-relay"},
        {"192.88.99.2", "6a44-relay"}, {"192.88.99.3", "6to4-relay"}, {"192.88.99.255", "6to4-relay"},
        {"192.88.100.0", "global"},
        {"192.167.255.255", "global"}, {"192.168.0.0", "private"}, {"192.168.255.255", "private"},
        {"192.169.0.0", "global"},
        {"192.175.47.255", "global"}, {"192.175.48.0", "as112"}, {"192.175.48.255", "as112"},
        {"192.175.49.0", "global"},
        {"198.17.255.255", "global"}, {"198.18.0.0", "benchmarking"}, {"198.19.255.255", "benchmarking"},
        {"198.20.0.0", "global"},
        {"198.51.99.255", "global"}, {"198.51.100.0", "documentation"}, {"198.51.100.255", "documentation"},
        {"198.51.101.0", "global"},
        {"203.0.112.255", "global"}, {"203.0.113.0", "documentation"}, {"203.0.113.255", "documentation"},
        {"203.0.114.0", "global"},
        {"223.255.255.255", "global"}, {"224.0.0.0", "multicast"}, {"239.255.255.255", "multicast"},
        {"240.0.0.0", "reserved"}, {"255.255.255.254", "reserved"}, {"255.255.255.255", "limited-broadcast"},

        {"::", "unspecified"}, {"::1", "loopback"}, {"::2", "reserved"},
        {"::fffe:ffff:ffff", "reserved"}, {"::ffff:0.0.0.0", "ipv4-mapped"}, {"::ffff:255.255.255.255", "ipv4-mapped"},
        {"::1:0:0:0", "reserved"},
        {"64:ff9a:ffff:ffff:ffff:ffff:ffff:ffff", "reserved"}, {"64:ff9b::", "nat64"},
        {"64:ff9b::ffff:ffff", "nat64"}, {"64:ff9b::1:0:0", "reserved"},
        {"64:ff9b:0:ffff:ffff:ffff:ffff:ffff", "reserved"}, {"64:ff9b:1::", "nat64-local"},
        {"64:ff9b:1:ffff:ffff:ffff:ffff:ffff", "nat64-local"}, {"64:ff9b:2::", "reserved"},
        {"ff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "reserved"}, {"100::", "discard"},
        {"100::ffff:ffff:ffff:ffff", "discard"}, {"100:0:0:1::", "dummy"},
        {"100:0:0:1:ffff:ffff:ffff:ffff", "dummy"}, {"100:0:0:2::", "reserved"},
        {"1fff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "reserved"}, {"2000::", "global"},
        {"2000:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "global"},
        {"2001::", "teredo"}, {"2001:0:ffff:ffff:ffff:ffff:ffff:ffff", "teredo"}, {"2001:1::", "ietf-protocol"},
        {"2001:1::1", "pcp-anycast"}, {"2001:1::2", "turn-anycast"}, {"2001:1::3", "dns-sd-anycast"},
        {"2001:1::4", "ietf-protocol"},
        {"2001:1:ffff:ffff:ffff:ffff:ffff:ffff", "ietf-protocol"}, {"2001:2::", "benchmarking"},
        {"2001:2:0:ffff:ffff:ffff:ffff:ffff", "benchmarking"}, {"2001:2:1::", "ietf-protocol"},
        {"2001:2:ffff:ffff:ffff:ffff:ffff:ffff", "ietf-protocol"}, {"2001:3::", "amt"},
        {"2001:3:ffff:ffff:ffff:ffff:ffff:ffff", "amt"}, {"2001:4::", "ietf-protocol"},
        {"2001:4:111:ffff:ffff:ffff:ffff:ffff", "ietf-protocol"}, {"2001:4:112::", "as112"},
        {"2001:4:112:ffff:ffff:ffff:ffff:ffff", "as112"}, {"2001:4:113::", "ietf-protocol"},
        {"2001:f:ffff:ffff:ffff:ffff:ffff:ffff", "ietf-protocol"}, {"2001:10::", "orchid"},
        {"2001:1f:ffff:ffff:ffff:ffff:ffff:ffff", "orchid"}, {"2001:20::", "orchid-v2"},
        {"2001:2f:ffff:ffff:ffff:ffff:ffff:ffff", "orchid-v2"}, {"2001:30::", "drone-remote-id"},
        {"2001:3f:ffff:ffff:ffff:ffff:ffff:ffff", "drone-remote-id"}, {"2001:40::", "ietf-protocol"},
        {"2001:1ff:ffff:ffff:ffff:ffff:ffff:ffff", "ietf-protocol"}, {"2001:200::", "global"},
        {"2001:db7:ffff:ffff:ffff:ffff:ffff:ffff", "global"}, {"2001:db8::", "documentation"},
        {"2001:db8:ffff:ffff:ffff:ffff:ffff:ffff", "documentation"}, {"2001:db9::", "global"},
        {"2001:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "global"}, {"2002::", "6to4"},
        {"2002:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "6to4"}, {"2003::", "global"},
        {"2620:4f:7fff:ffff:ffff:ffff:ffff:ffff", "global"}, {"2620:4f:8000::", "as112"},
        {"2620:4f:8000:ffff:ffff:ffff:ffff:ffff", "as112"}, {"2620:4f:8001::", "global"},
        {"3ffe:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "global"}, {"3fff::", "documentation"},
        {"3fff:fff:ffff:ffff:ffff:ffff:ffff:ffff", "documentation"}, {"3fff:1000::", "global"},
        {"3fff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "global"}, {"4000::", "reserved"},
        {"5eff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "reserved"}, {"5f00::", "srv6-sid"},
        {"5f00:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "srv6-sid"}, {"5f01::", "reserved"},
        {"fbff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "reserved"}, {"fc00::", "unique-local"},
        {"fdff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "unique-local"}, {"fe00::", "reserved"},
        {"fe7f:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "reserved"}, {"fe80::", "link-local"},
        {"febf:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "link-local"}, {"fec0::", "reserved"},
        {"feff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "reserved"}, {"ff00::", "multicast"},
        {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "multicast"},
    };
    for (const Case& c : cases) {
        Address address;
        ReadProblem problem;
        // An assertion, because address holds nothing worth classifying when the text can't be
        // read. It leaves the whole test, so the rows after a mistyped address are not checked
        // until that row is mended.
        ASSERT_TRUE(read_address(c.address, address, problem)) << c.address << ": " << problem.text();
        // An expectation lets the loop go on, so one run lists every wrong boundary; a pair of
        // neighbours failing together points to a shifted block edge. The right side is a const
        // char*, which gtest compares by content only while the left side is a string class.
        EXPECT_EQ(address_type(address), c.type) << c.address;
    }
}

}  // namespace
}  // namespace netsift
