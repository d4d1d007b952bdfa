// Each link layer and header kind a capture may hold, with the addresses it gives or why
// it gives none.
#include "capture/packet_addresses.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/capture/capture_events.h"
#include "tests/support/capture_builder.h"

namespace netsift {
namespace {

using namespace netsift::testing;

// Gives single packets to packet_text together with a link type and compares the answer with the
// address pair or with one of three reasons for having none. "cut short" means the bytes end
// before the addresses do, "other protocol" that the bytes are not the IP they should be, and
// "other link type" that the link layer itself is not read. The two sample packets are wrapped in
// the frame of each link layer, so rows differ in the wrapping and share the expected text.
const std::string v4 = ipv4_packet("192.0.2.1", "198.51.100.7");
const std::string v6 = ipv6_packet("2001:db8::1", "2001:db8:ffff::9");
// Source first, then destination, with IPv6 in its shortened form. The comparison is of the whole
// text, so a change in spacing or in how zeros are shortened fails the rows.
constexpr std::string_view v4_text = "192.0.2.1 > 198.51.100.7";
constexpr std::string_view v6_text = "2001:db8::1 > 2001:db8:ffff::9";

// Sizes one byte apart mark where the addresses become readable. On Ethernet that is 14 + 20 = 34
// bytes for IPv4 and 14 + 40 = 54 for IPv6; at 33 and 53 the packet is cut short.
std::string cut(const std::string& bytes, std::size_t size) { return bytes.substr(0, size); }

// Works on its own copy, so the shared samples stay as they are; the string must not be empty. In
// IPv4 the high half of this byte is the version and the low half the header length in words: 0x44
// claims 16 bytes, less than the fixed 20, 0x46 claims 24 and makes room for four option bytes,
// and 0x50 is version 5.
std::string with_first_byte(std::string bytes, char first) {
    bytes[0] = first;
    return bytes;
}

// The type a link layer announces and the version in the header's first byte have to agree, so
// IPv6 bytes under an IPv4 type give no addresses. Raw IP announces nothing and goes by the
// version alone. The null link type takes its family number in either byte order, while loop takes
// it only in big-endian order, which is why the same little-endian frame is read under one and
// refused under the other.
TEST(PacketAddresses, EveryLinkLayer) {
    // Each tag adds four bytes and moves the real type along, so in the row cut to 17 bytes only
    // the first byte of the inner type, at 16 and 17, is left. The type 0x05dc is 1500, a frame
    // length in 802.3. Strings with zero bytes inside are given their length, or they would end at
    // the first zero.
    struct Case {
        std::uint16_t link_type;
        std::string data;
        std::string_view expected;
        const char* fault;
    } cases[] = {
        {link_types::ethernet, ethernet_frame(ethertype_ipv4, v4), v4_text, "Ethernet, IPv4"},
        {link_types::ethernet, ethernet_frame(ethertype_ipv6, v6), v6_text, "Ethernet, IPv6"},
        {link_types::ethernet, ethernet_frame(ethertype_ipv4, v4, {{0x8100, 0x0064}}), v4_text, "an 802.1Q tag"},
        {link_types::ethernet, ethernet_frame(ethertype_ipv6, v6, {{0x88a8, 0x0010}, {0x8100, 0x0064}}), v6_text,
         "802.1ad outside 802.1Q"},
        {link_types::ethernet, ethernet_frame(ethertype_ipv4, v4, {{0x9100, 1}, {0x8100, 2}}), v4_text,
         "the old QinQ outer tag"},
        {link_types::ethernet, ethernet_frame(ethertype_ipv4, v4, {{0x88a8, 1}, {0x88a8, 2}, {0x8100, 3}}), v4_text,
         "three tags"},
        {link_types::ethernet, ethernet_frame(ethertype_arp, std::string(28, 'a')), "other protocol", "ARP"},
        {link_types::ethernet, ethernet_frame(0x05dc, v4), "other protocol", "an 802.3 length, not a type"},
        {link_types::ethernet, ethernet_frame(0x8847, v4), "other protocol", "MPLS is not looked into"},
        {link_types::ethernet, cut(ethernet_frame(ethertype_ipv4, v4), 13), "cut short", "cut in the type"},
        {link_types::ethernet, cut(ethernet_frame(ethertype_ipv4, v4), 14), "cut short", "cut after the type"},
        {link_types::ethernet, cut(ethernet_frame(ethertype_ipv4, v4), 33), "cut short", "one byte of the addresses short"},
        {link_types::ethernet, cut(ethernet_frame(ethertype_ipv4, v4), 34), v4_text, "the fixed header is enough"},
        {link_types::ethernet, cut(ethernet_frame(ethertype_ipv6, v6), 53), "cut short", "IPv6 one byte short"},
        {link_types::ethernet, cut(ethernet_frame(ethertype_ipv6, v6), 54), v6_text, "IPv6 fixed header alone"},
        {link_types::ethernet, cut(ethernet_frame(ethertype_ipv4, v4, {{0x8100, 1}}), 17), "cut short",
         "cut inside a tag"},
        {link_types::ethernet, ethernet_frame(ethertype_ipv4, v6), "other protocol", "an IPv4 type on IPv6 bytes"},
        {link_types::ethernet, ethernet_frame(ethertype_ipv6, v4), "other protocol", "an IPv6 type on IPv4 bytes"},
        {link_types::ethernet, ethernet_frame(ethertype_ipv4, with_first_byte(v4, '\x44')), "other protocol",
         "an IPv4 header of four words"},
        {link_types::ethernet, ethernet_frame(ethertype_ipv4, with_first_byte(v4 + "oooo", '\x46')), v4_text,
         "IPv4 options after the addresses"},
        {link_types::linux_sll, sll_frame(ethertype_ipv4, v4), v4_text, "Linux cooked, IPv4"},
        {link_types::linux_sll, sll_frame(ethertype_ipv6, v6), v6_text, "Linux cooked, IPv6"},
        {link_types::linux_sll, sll_frame(0x8100, std::string("\x00\x64\x08\x00", 4) + v4), v4_text, "a tag kept by cooked capture"},
        {link_types::linux_sll, sll_frame(ethertype_arp, ""), "other protocol", "cooked ARP"},
        {link_types::linux_sll, cut(sll_frame(ethertype_ipv4, v4), 15), "cut short", "cooked header cut"},
        {link_types::linux_sll2, sll2_frame(ethertype_ipv4, v4), v4_text, "cooked v2, IPv4"},
        {link_types::linux_sll2, sll2_frame(ethertype_ipv6, v6), v6_text, "cooked v2, IPv6"},
        {link_types::linux_sll2, cut(sll2_frame(ethertype_ipv6, v6), 19), "cut short", "cooked v2 header cut"},
        {link_types::raw, v4, v4_text, "raw IPv4"},
        {link_types::raw, v6, v6_text, "raw IPv6"},
        {link_types::raw_12, v4, v4_text, "raw numbered 12"},
        {link_types::raw_14, v6, v6_text, "raw numbered 14"},
        {link_types::raw, with_first_byte(v4, '\x50'), "other protocol", "raw of version 5"},
        {link_types::raw, "", "cut short", "raw and empty"},
        {link_types::ipv4, v4, v4_text, "the IPv4 link type"},
        {link_types::ipv4, v6, "other protocol", "IPv6 on the IPv4 link type"},
        {link_types::ipv6, v6, v6_text, "the IPv6 link type"},
        {link_types::ipv6, v4, "other protocol", "IPv4 on the IPv6 link type"},
        {link_types::null, loopback_frame(2, false, v4), v4_text, "null, IPv4, little-endian family"},
        {link_types::null, loopback_frame(2, true, v4), v4_text, "null, IPv4, big-endian family"},
        {link_types::null, loopback_frame(24, false, v6), v6_text, "null, IPv6 as NetBSD numbers it"},
        {link_types::null, loopback_frame(28, true, v6), v6_text, "null, IPv6 as FreeBSD numbers it"},
        {link_types::null, loopback_frame(30, false, v6), v6_text, "null, IPv6 as Darwin numbers it"},
        {link_types::null, loopback_frame(10, false, v6), "other protocol", "Linux's AF_INET6 is no BSD family"},
        {link_types::null, loopback_frame(2, false, v6), "other protocol", "family and header disagree"},
        {link_types::null, std::string("\x02\0\0", 3), "cut short", "a family of three bytes"},
        {link_types::loop, loopback_frame(2, true, v4), v4_text, "loop, IPv4"},
        {link_types::loop, loopback_frame(30, true, v6), v6_text, "loop, IPv6"},
        {link_types::loop, loopback_frame(2, false, v4), "other protocol", "loop's family is big-endian only"},
        {105, v4, "other link type", "802.11 is not read"},
        {link_types::raw, ipv4_packet("0.0.0.0", "255.255.255.255"), "0.0.0.0 > 255.255.255.255",
         "the extreme IPv4 addresses"},
        {link_types::raw, ipv6_packet("::", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"),
         ":: > ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "the extreme IPv6 addresses"},
    };
    // The label names the row in a failure, as the text alone is shared by many of them.
    for (const Case& c : cases) EXPECT_EQ(packet_text(c.link_type, c.data), c.expected) << c.fault;
}

}  // namespace
}  // namespace netsift
