// The special-purpose blocks of both families and the label of each.
#include "address/address_type.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace netsift {

namespace {

struct Block {
    uint128 base;
    int prefix;
    std::string_view label;
};

// Groups left out are zero, so v6(0x2001, 0xdb8) is 2001:db8::.
constexpr uint128 v6(std::uint16_t a, std::uint16_t b = 0, std::uint16_t c = 0, std::uint16_t d = 0,
                     std::uint16_t e = 0, std::uint16_t f = 0, std::uint16_t g = 0, std::uint16_t h = 0) {
    // Each group is widened before its shift; a 16-bit value would promote to int, too narrow for
    // a shift by 48.
    return make_uint128(std::uint64_t{a} << 48 | std::uint64_t{b} << 32 | std::uint64_t{c} << 16 | d,
                        std::uint64_t{e} << 48 | std::uint64_t{f} << 32 | std::uint64_t{g} << 16 | h);
}

constexpr uint128 v4(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return a << 24 | b << 16 | c << 8 | d;
}

// IANA's IPv4 and IPv6 Special-Purpose Address Registries (multicast and, for IPv4, the
// reserved space besides), each block with a short label. Longest prefix first, so the
// first block that holds an address is the most specific.
constexpr Block ipv4_blocks[] = {
    {v4(0, 0, 0, 0), 32, "this-host"},
    {v4(192, 0, 0, 8), 32, "dummy"},
    {v4(192, 0, 0, 9), 32, "pcp-anycast"},
    {v4(192, 0, 0, 10), 32, "turn-anycast"},
    {v4(192, 0, 0, 170), 32, "nat64-discovery"},
    {v4(192, 0, 0, 171), 32, "nat64-discovery"},
    {v4(192, 88, 99, 2), 32, "6a44-relay"},
    {v4(255, 255, 255, 255), 32, "limited-broadcast"},
    {v4(192, 0, 0, 0), 29, "service-continuity"},
    {v4(192, 0, 0, 0), 24, "ietf-protocol"},
    {v4(192, 0, 2, 0), 24, "documentation"},
    {v4(192, 31, 196, 0), 24, "as112"},
    {v4(192, 52, 193, 0), 24, "amt"},
    {v4(192, 88, 99, 0), 24, "6to4-relay"},
    {v4(192, 175, 48, 0), 24, "as112"},
    {v4(198, 51, 100, 0), 24, "documentation"},
    {v4(203, 0, 113, 0), 24, "documentation"},
    {v4(169, 254, 0, 0), 16, "link-local"},
    {v4(192, 168, 0, 0), 16, "private"},
    {v4(198, 18, 0, 0), 15, "benchmarking"},
    {v4(172, 16, 0, 0), 12, "private"},
    {v4(100, 64, 0, 0), 10, "shared"},
    {v4(0, 0, 0, 0), 8, "this-network"},
    {v4(10, 0, 0, 0), 8, "private"},
    {v4(127, 0, 0, 0), 8, "loopback"},
    {v4(224, 0, 0, 0), 4, "multicast"},
    {v4(240, 0, 0, 0), 4, "reserved"},
};

constexpr Block ipv6_blocks[] = {
    {v6(0), 128, "unspecified"},
    {v6(0, 0, 0, 0, 0, 0, 0, 1), 128, "loopback"},
    {v6(0x2001, 1, 0, 0, 0, 0, 0, 1), 128, "pcp-anycast"},
    {v6(0x2001, 1, 0, 0, 0, 0, 0, 2), 128, "turn-anycast"},
    {v6(0x2001, 1, 0, 0, 0, 0, 0, 3), 128, "dns-sd-anycast"},
    {v6(0, 0, 0, 0, 0, 0xffff), 96, "ipv4-mapped"},
    {v6(0x64, 0xff9b), 96, "nat64"},
    {v6(0x100), 64, "discard"},
    {v6(0x100, 0, 0, 1), 64, "dummy"},
    {v6(0x64, 0xff9b, 1), 48, "nat64-local"},
    {v6(0x2001, 2), 48, "benchmarking"},
    {v6(0x2001, 4, 0x112), 48, "as112"},
    {v6(0x2620, 0x4f, 0x8000), 48, "as112"},
    {v6(0x2001), 32, "teredo"},
    {v6(0x2001, 3), 32, "amt"},
    {v6(0x2001, 0xdb8), 32, "documentation"},
    {v6(0x2001, 0x10), 28, "orchid"},
    {v6(0x2001, 0x20), 28, "orchid-v2"},
    {v6(0x2001, 0x30), 28, "drone-remote-id"},
    {v6(0x2001), 23, "ietf-protocol"},
    {v6(0x3fff), 20, "documentation"},
    {v6(0x2002), 16, "6to4"},
    {v6(0x5f00), 16, "srv6-sid"},
    {v6(0xfe80), 10, "link-local"},
    {v6(0xff00), 8, "multicast"},
    {v6(0xfc00), 7, "unique-local"},
};

template <std::size_t size>
constexpr bool longest_first(const Block (&blocks)[size]) {
    for (std::size_t i = 1; i < size; ++i) {
        if (blocks[i].prefix > blocks[i - 1].prefix) return false;
    }
    return true;
}
static_assert(longest_first(ipv4_blocks) && longest_first(ipv6_blocks));

// The blocks that may hold an address, by its first byte: for each byte the blocks, in
// the table's order, that hold some address starting with it. A block shorter than a
// byte stands under every byte it covers.
struct FirstByteIndex {
    std::array<std::uint8_t, 257> starts{};  // byte b's blocks are blocks[starts[b]] on
    std::array<const Block*, 96> blocks{};
};

template <std::size_t size>
constexpr FirstByteIndex index_by_first_byte(const Block (&blocks)[size], Family family) {
    FirstByteIndex index;
    int shift = bit_width(family) - 8;
    std::size_t count = 0;
    for (unsigned byte = 0; byte < 256; ++byte) {
        index.starts[byte] = static_cast<std::uint8_t>(count);
        for (const Block& block : blocks) {
            unsigned base_byte = static_cast<unsigned>(block.base >> shift);
            unsigned mask = block.prefix >= 8 ? 0xffu : 0xffu & ~(0xffu >> block.prefix);
            if ((byte & mask) == base_byte) index.blocks[count++] = &block;
        }
    }
    index.starts[256] = static_cast<std::uint8_t>(count);
    return index;
}

constexpr FirstByteIndex ipv4_index = index_by_first_byte(ipv4_blocks, Family::ipv4);
constexpr FirstByteIndex ipv6_index = index_by_first_byte(ipv6_blocks, Family::ipv6);

const Block* holder(const FirstByteIndex& index, Address address) {
    unsigned byte = static_cast<unsigned>(address.bits >> (bit_width(address.family) - 8)) & 0xffu;
    for (unsigned at = index.starts[byte]; at < index.starts[byte + 1]; ++at) {
        const Block& block = *index.blocks[at];
        if ((address.bits & prefix_mask(address.family, block.prefix)) == block.base) return &block;
    }
    return nullptr;
}

}  // namespace

std::string_view address_type(Address address) {
    if (address.family == Family::ipv4) {
        const Block* block = holder(ipv4_index, address);
        return block ? block->label : "global";
    }
    if (const Block* block = holder(ipv6_index, address)) return block->label;
    return (address.bits >> 125) == 1 ? "global" : "reserved";  // 2000::/3
}

}  // namespace netsift
