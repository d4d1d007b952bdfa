// The fixed parts of the MaxMind DB format (version 2.0) that its reader and its writer
// share: the marker before the metadata, the separator after the search tree, the type
// numbers of the data section and the limits of its sizes and pointers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "address/uint128.h"

namespace netsift::mmdb {

// The metadata follows the last copy of this marker in the file.
inline constexpr std::string_view metadata_marker{"\xAB\xCD\xEFMaxMind.com", 14};
// The metadata, marker included, lies in the last 128 KiB, so a marker further from the
// end is data.
inline constexpr std::size_t metadata_reach = 128 * 1024;
// Sixteen zero bytes between the search tree and the data section; a record value that
// points at data counts them, so the first data byte is node_count + 16.
inline constexpr std::uint32_t separator_size = 16;

// A field's type: the top three bits of its control byte, or for 0 the next byte plus 7.
enum class Type : std::uint8_t {
    pointer = 1,
    utf8_string = 2,
    double_value = 3,
    bytes = 4,
    uint16 = 5,
    uint32 = 6,
    map = 7,
    int32 = 8,
    uint64 = 9,
    uint128 = 10,
    array = 11,
    data_cache_container = 12,
    end_marker = 13,
    boolean = 14,
    float_value = 15,
};

// A size below 29 is in the control byte's low five bits; 29, 30 and 31 say that one, two
// or three more bytes follow, counted from these bases.
inline constexpr std::uint32_t size_base_one_byte = 29;
inline constexpr std::uint32_t size_base_two_bytes = 29 + 256;
inline constexpr std::uint32_t size_base_three_bytes = 29 + 256 + 65536;
inline constexpr std::uint32_t largest_size = size_base_three_bytes + 0xffffff;

// A pointer's control byte is 001SSVVV: SS + 1 bytes follow (four for SS = 3, which
// ignore VVV), and the value of one, two and three bytes is counted from these bases.
inline constexpr std::uint32_t pointer_base_two_bytes = 1u << 11;
inline constexpr std::uint32_t pointer_base_three_bytes = pointer_base_two_bytes + (1u << 19);

// Where an IPv6 tree holds the IPv4 space, and where MaxMind's databases point into it
// again: the IPv4-mapped addresses, Teredo and 6to4.
inline constexpr int ipv4_depth = 96;
struct Alias {
    uint128 bits;
    int depth;
};
inline constexpr Alias ipv4_aliases[] = {
    {make_uint128(0, 0x0000ffff00000000u), 96},  // ::ffff:0:0/96
    {make_uint128(0x2001000000000000u, 0), 32},  // 2001::/32
    {make_uint128(0x2002000000000000u, 0), 16},  // 2002::/16
};

// A search tree node: its left and its right record, each of record_size bits (24, 28 or
// 32) and big-endian; of 28, the middle byte holds the top four bits of each, the left
// one's high. A node takes record_size / 4 bytes. Here, not in a .cc, since a lookup reads
// a record at every node it passes.
namespace node_detail {
inline void write_three(unsigned char* at, std::uint32_t value) {
    at[0] = static_cast<unsigned char>(value >> 16);
    at[1] = static_cast<unsigned char>(value >> 8);
    at[2] = static_cast<unsigned char>(value);
}
inline std::uint32_t three(const unsigned char* at) {
    return std::uint32_t{at[0]} << 16 | std::uint32_t{at[1]} << 8 | at[2];
}
}  // namespace node_detail

inline void write_node(unsigned char* node, int record_size, std::uint32_t left, std::uint32_t right) {
    using node_detail::write_three;
    switch (record_size) {
    case 24:
        write_three(node, left);
        write_three(node + 3, right);
        return;
    case 28:
        write_three(node, left);
        node[3] = static_cast<unsigned char>((left >> 24) << 4 | right >> 24);
        write_three(node + 4, right);
        return;
    default:
        node[0] = static_cast<unsigned char>(left >> 24);
        write_three(node + 1, left);
        node[4] = static_cast<unsigned char>(right >> 24);
        write_three(node + 5, right);
    }
}

// The record of one side of a node: 0 the left, 1 the right.
inline std::uint32_t node_record(const unsigned char* node, int record_size, int side) {
    using node_detail::three;
    switch (record_size) {
    case 24: return three(node + 3 * side);
    case 28:
        return side == 0 ? (std::uint32_t{node[3]} >> 4) << 24 | three(node)
                         : (std::uint32_t{node[3]} & 15) << 24 | three(node + 4);
    default: return std::uint32_t{node[4 * side]} << 24 | three(node + 4 * side + 1);
    }
}

}  // namespace netsift::mmdb
