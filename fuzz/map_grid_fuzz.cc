// The map's block grid on any network, size and input: which block an address falls in,
// which blocks a range touches, the counts a map adds up from ranges and from text, and
// the squares of the curve an outline is drawn from, each held to a plain reference
// written from the definitions (bit fields, the textbook d2xy, a walk over every block).
//   byte 0: the family (low bit); byte 1: the prefix; byte 2: the order (pixels 2^order a
//   side); then the network's address (4 or 16 bytes); then records, each a kind byte:
//   even, a range of two addresses (either family, by the kind's second bit); odd, a
//   piece of text of up to 255 bytes, its length first.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "address/address_scanner.h"
#include "address/hilbert.h"
#include "commands/map/map_counts.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/input_bytes.h"

namespace {

using namespace netsift;
using netsift::fuzzing::InputBytes;
using netsift::fuzzing::require;

// An address of the family, its bytes the highest first.
uint128 address_bits(InputBytes& in, Family family) {
    uint128 value = 0;
    for (int i = 0; i < netsift::bit_width(family) / 8; ++i) value = value << 8 | in.byte();
    return value;
}

// The plain grid: the network is its top `prefix` bits, and a block number is the next
// 2 x order bits of an address.
struct PlainGrid {
    Family family;
    int prefix;
    int order;
    uint128 network;

    int width() const { return netsift::bit_width(family); }
    int block_shift() const { return width() - prefix - 2 * order; }
    bool holds(Address address) const {
        int host_bits = width() - prefix;
        return address.family == family && (host_bits == 128 || ((address.bits ^ network) >> host_bits) == 0);
    }
    std::uint32_t block_of(uint128 bits) const {
        return static_cast<std::uint32_t>((bits >> block_shift()) & ((uint128{1} << (2 * order)) - 1));
    }
    uint128 block_first(std::uint32_t block) const { return network | (static_cast<uint128>(block) << block_shift()); }
    uint128 block_last(std::uint32_t block) const {
        return block_first(block) | ((uint128{1} << block_shift()) - 1);
    }
};

// The textbook d2xy, level by level.
Cell plain_cell(int order, std::uint32_t d) {
    std::uint32_t x = 0, y = 0, t = d;
    for (std::uint32_t s = 1; s < (std::uint32_t{1} << order); s *= 2) {
        std::uint32_t rx = 1 & (t / 2), ry = 1 & (t ^ rx);
        if (ry == 0) {
            if (rx == 1) {
                x = s - 1 - x;
                y = s - 1 - y;
            }
            std::swap(x, y);
        }
        x += s * rx;
        y += s * ry;
        t /= 4;
    }
    return {x, y};
}

std::string hex(uint128 value) {
    std::string text;
    do {
        text.insert(text.begin(), "0123456789abcdef"[static_cast<int>(value & 15)]);
        value >>= 4;
    } while (value != 0);
    return text;
}

void check_curve(int order, std::uint32_t d) {
    Cell cell = netsift::hilbert_cell(order, d);
    require(cell == plain_cell(order, d), "a position's cell is the textbook d2xy's", [&] { return std::to_string(d); });
    require(netsift::hilbert_position(order, cell) == d, "a cell's position is the inverse", [&] {
        return std::to_string(d);
    });
    if (order >= 4) {
        Cell square[256];
        netsift::hilbert_square_cells(order, d & ~std::uint32_t{255}, square);
        require(square[d & 255] == cell, "the square's table gives the position's cell", [&] { return std::to_string(d); });
    }
}

// The outline's squares, in curve order, each an aligned run of its 4^k positions, together
// exactly the positions first to last.
void check_squares(int order, std::uint32_t first, std::uint32_t last) {
    std::uint64_t next = first;
    netsift::for_each_square(order, first, last, [&](Cell corner, std::uint32_t side) {
        std::uint64_t area = std::uint64_t{side} * side;
        require(corner.x % side == 0 && corner.y % side == 0, "a square is aligned to its side");
        std::uint64_t run = netsift::hilbert_position(order, corner) / area * area;
        require(run == next, "the squares follow each other along the curve", [&] {
            return std::to_string(run) + " where " + std::to_string(next) + " was next";
        });
        next += area;
    });
    require(next == std::uint64_t{last} + 1, "the squares end at the run's last position");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputBytes in(data, size);
    Family family = in.byte() & 1 ? Family::ipv6 : Family::ipv4;
    int width = netsift::bit_width(family);
    int prefix = in.byte() % (width + 1);
    int order = in.byte() % 14;
    uint128 address = address_bits(in, family);
    netsift::Network network{{family, address}, prefix};

    BlockGrid grid;
    bool made = BlockGrid::make(network, order, grid);
    require(made == (order >= 1 && order <= netsift::hilbert_max_order && width - prefix >= 2 * order),
            "a grid is made when the network has an address a pixel");
    if (!made) return 0;
    PlainGrid plain{family, prefix, order, address & netsift::prefix_mask(family, prefix)};
    require(grid.block_prefix() == prefix + 2 * order, "a block's prefix");

    // The counts are a pixel each: they are added up only where they stay small.
    const bool counting = order <= 6;
    netsift::PixelCounts pixels(counting ? grid : BlockGrid{});
    std::vector<double> expected(counting ? grid.block_count() : 0);
    std::uint64_t expected_outside = 0;
    netsift::AddressCount expected_inside;

    while (!in.empty()) {
        std::uint8_t kind = in.byte();
        if (kind % 2 == 1) {
            std::string_view text = in.text(in.byte());
            netsift::AddressScanner scanner(text);
            netsift::FoundAddress found;
            while (scanner.next(found)) {
                std::uint32_t block = 0;
                bool inside = grid.block_of(found.address, block);
                require(inside == plain.holds(found.address), "an address is in the grid when the network holds it");
                if (!inside) {
                    ++expected_outside;
                    continue;
                }
                require(block == plain.block_of(found.address.bits), "an address's block is its bits after the prefix",
                        [&] { return hex(found.address.bits) + " in block " + std::to_string(block); });
                check_curve(order, block);
                if (counting) {
                    expected[block] += 1;
                    expected_inside = expected_inside + netsift::AddressCount{0, 1};
                }
            }
            if (counting) pixels.add_text(text);
            continue;
        }
        Family range_family = kind & 2 ? Family::ipv6 : Family::ipv4;
        uint128 a = address_bits(in, range_family), b = address_bits(in, range_family);
        AddressRange range{range_family, std::min(a, b), std::max(a, b)};
        std::uint32_t first = 0, last = 0;
        bool touched = grid.blocks_of(range, first, last);
        uint128 low = plain.network, high = plain.block_last(grid.block_count() - 1);
        bool overlaps = range_family == family && range.last >= low && range.first <= high;
        require(touched == overlaps, "a range touches the grid when it meets the network");
        if (!touched) continue;
        require(first == plain.block_of(std::max(range.first, low)) && last == plain.block_of(std::min(range.last, high)),
                "a range's blocks are those of its first and last addresses in the network", [&] {
                    return hex(range.first) + "-" + hex(range.last) + ": " + std::to_string(first) + " to " +
                           std::to_string(last);
                });
        check_squares(order, first, last);
        if (!counting) continue;
        // Every block the range meets gets the addresses it shares with it.
        for (std::uint32_t block = 0; block < grid.block_count(); ++block) {
            uint128 from = std::max(range.first, plain.block_first(block)), to = std::min(range.last, plain.block_last(block));
            if (from > to) continue;
            require(block >= first && block <= last, "the range's blocks run from the first to the last");
            expected[block] += static_cast<double>(to - from + 1);
        }
        expected_inside = expected_inside + netsift::count_from_to(std::max(range.first, low), std::min(range.last, high));
        pixels.add_range(range);
    }
    if (!counting) return 0;
    for (std::uint32_t block = 0; block < grid.block_count(); ++block) {
        require(pixels.counts()[block] == expected[block], "a pixel's count is the addresses that fell in its block",
                [&] {
                    return "block " + std::to_string(block) + ": " + std::to_string(pixels.counts()[block]) +
                           " where the reference has " + std::to_string(expected[block]);
                });
    }
    require(pixels.inside() == expected_inside, "the addresses inside are counted once each");
    require(pixels.outside() == expected_outside, "the addresses outside are counted once each");
    return 0;
}
