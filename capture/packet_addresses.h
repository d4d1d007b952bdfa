// The source and destination addresses of a captured packet, from the link layer its
// capture names down to the fixed IPv4 or IPv6 header.
#pragma once

#include <cstdint>
#include <string_view>

#include "address/address.h"

namespace netsift {

// The link types read (the numbers of the link-layer header types' registry).
namespace link_types {
inline constexpr std::uint16_t null = 0;        // a 4-byte address family in the writer's byte order
inline constexpr std::uint16_t ethernet = 1;    // with any 802.1Q, 802.1ad or QinQ tags
inline constexpr std::uint16_t raw = 101;       // an IPv4 or IPv6 header, told by its version
inline constexpr std::uint16_t raw_12 = 12;     // raw again, as some systems number it
inline constexpr std::uint16_t raw_14 = 14;     // and others
inline constexpr std::uint16_t loop = 108;      // null with the family in network byte order
inline constexpr std::uint16_t linux_sll = 113; // Linux cooked capture
inline constexpr std::uint16_t ipv4 = 228;
inline constexpr std::uint16_t ipv6 = 229;
inline constexpr std::uint16_t linux_sll2 = 276;
}  // namespace link_types

enum class PacketKind : std::uint8_t {
    ip,               // source and destination read
    other_link_type,  // a link layer not read
    other_protocol,   // a frame of something else than IPv4 or IPv6 (ARP, say)
    cut_short,        // the bytes captured end before the addresses
};

struct PacketAddresses {
    PacketKind kind = PacketKind::other_link_type;
    Address source;
    Address destination;
};

PacketAddresses packet_addresses(std::uint16_t link_type, std::string_view data);

// Which of a packet's addresses count: both, as a line of text holding the two would give
// them, or one of them.
enum class PacketSides : std::uint8_t { both, source, destination };

}  // namespace netsift
