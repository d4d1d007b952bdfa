// Each link layer read down to the protocol it carries, then the IP header's addresses.
#include "capture/packet_addresses.h"

#include <cstddef>

#include "capture/capture_bytes.h"

namespace netsift {
namespace {

constexpr std::uint16_t ethertype_ipv4 = 0x0800;
constexpr std::uint16_t ethertype_ipv6 = 0x86DD;
// 802.1Q, 802.1ad and the QinQ outer tag used before 802.1ad.
constexpr std::uint16_t vlan_tags[] = {0x8100, 0x88A8, 0x9100};

// The address families of BSD systems' loopback headers; IPv6's differs between them.
constexpr std::uint32_t family_inet = 2;
constexpr std::uint32_t families_inet6[] = {24, 28, 30};

constexpr std::size_t ethernet_header_size = 14;
constexpr std::size_t vlan_tag_size = 4;
constexpr std::size_t sll_header_size = 16;
constexpr std::size_t sll2_header_size = 20;
constexpr std::size_t loopback_header_size = 4;
constexpr std::size_t ipv4_header_size = 20;
constexpr std::size_t ipv6_header_size = 40;

PacketAddresses ipv4_addresses(std::string_view ip) {
    if (ip.empty()) return {PacketKind::cut_short, {}, {}};
    // The version must be 4 and the header length at least the fixed header's five words.
    std::uint8_t first = byte_at(ip, 0);
    if (first >> 4 != 4 || (first & 0x0f) < 5) return {PacketKind::other_protocol, {}, {}};
    if (ip.size() < ipv4_header_size) return {PacketKind::cut_short, {}, {}};
    return {PacketKind::ip, Address::ipv4(load32(ip, 12, true)), Address::ipv4(load32(ip, 16, true))};
}

uint128 load128(std::string_view bytes, std::size_t at) {
    uint128 value = 0;
    for (std::size_t i = 0; i < 16; i += 4) value = value << 32 | load32(bytes, at + i, true);
    return value;
}

PacketAddresses ipv6_addresses(std::string_view ip) {
    if (ip.empty()) return {PacketKind::cut_short, {}, {}};
    if (byte_at(ip, 0) >> 4 != 6) return {PacketKind::other_protocol, {}, {}};
    if (ip.size() < ipv6_header_size) return {PacketKind::cut_short, {}, {}};
    return {PacketKind::ip, Address::ipv6(load128(ip, 8)), Address::ipv6(load128(ip, 24))};
}

bool is_vlan_tag(std::uint16_t ethertype) {
    for (std::uint16_t tag : vlan_tags) {
        if (ethertype == tag) return true;
    }
    return false;
}

// The IP header after a link layer's type field, past any VLAN tags: each tag's two
// bytes of priority and VLAN come before the next type.
PacketAddresses after_type(std::uint16_t type, std::string_view payload) {
    for (;;) {
        if (type == ethertype_ipv4) return ipv4_addresses(payload);
        if (type == ethertype_ipv6) return ipv6_addresses(payload);
        if (!is_vlan_tag(type)) return {PacketKind::other_protocol, {}, {}};
        if (payload.size() < vlan_tag_size) return {PacketKind::cut_short, {}, {}};
        type = load16(payload, 2, true);
        payload.remove_prefix(vlan_tag_size);
    }
}

// A link header of `size` bytes whose type field is at `type_at`.
PacketAddresses after_link_header(std::string_view data, std::size_t size, std::size_t type_at) {
    if (data.size() < size) return {PacketKind::cut_short, {}, {}};
    return after_type(load16(data, type_at, true), data.substr(size));
}

PacketAddresses by_version(std::string_view ip) {
    if (ip.empty()) return {PacketKind::cut_short, {}, {}};
    switch (byte_at(ip, 0) >> 4) {
    case 4:
        return ipv4_addresses(ip);
    case 6:
        return ipv6_addresses(ip);
    default:
        return {PacketKind::other_protocol, {}, {}};
    }
}

PacketAddresses by_family(std::uint32_t family, std::string_view ip) {
    if (family == family_inet) return ipv4_addresses(ip);
    for (std::uint32_t inet6 : families_inet6) {
        if (family == inet6) return ipv6_addresses(ip);
    }
    return {PacketKind::other_protocol, {}, {}};
}

}  // namespace

PacketAddresses packet_addresses(std::uint16_t link_type, std::string_view data) {
    switch (link_type) {
    case link_types::ethernet:
        return after_link_header(data, ethernet_header_size, 12);
    case link_types::linux_sll:
        return after_link_header(data, sll_header_size, 14);
    case link_types::linux_sll2:
        return after_link_header(data, sll2_header_size, 0);
    case link_types::raw:
    case link_types::raw_12:
    case link_types::raw_14:
        return by_version(data);
    case link_types::ipv4:
        return ipv4_addresses(data);
    case link_types::ipv6:
        return ipv6_addresses(data);
    case link_types::null: {
        if (data.size() < loopback_header_size) return {PacketKind::cut_short, {}, {}};
        // Written in the byte order of the machine that captured; a family is a small number.
        std::uint32_t family = load32(data, 0, false);
        if (family > 0xffff) family = load32(data, 0, true);
        return by_family(family, data.substr(loopback_header_size));
    }
    case link_types::loop:
        if (data.size() < loopback_header_size) return {PacketKind::cut_short, {}, {}};
        return by_family(load32(data, 0, true), data.substr(loopback_header_size));
    default:
        return {PacketKind::other_link_type, {}, {}};
    }
}

}  // namespace netsift
