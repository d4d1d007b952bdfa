// The Hilbert curve of a square of 2^order cells a side, and the cut of a network into
// one aligned block of addresses a cell: nearby addresses stay nearby, and every aligned
// block of the right size is a square or a 2:1 rectangle of cells.
#pragma once

#include <cstdint>

#include "address/address.h"

namespace netsift {

inline constexpr int hilbert_max_order = 12;  // 4096 cells a side

struct Cell {
    std::uint32_t x = 0;  // the column, from the left
    std::uint32_t y = 0;  // the row, from the top

    friend constexpr bool operator==(const Cell&, const Cell&) = default;
};

// The cell of curve position d (0 to 4^order - 1): the textbook d2xy, which puts
// positions 0 and 1 side by side in the top row.
Cell hilbert_cell(int order, std::uint32_t d);

// The cells of the 256 positions from `base`, a multiple of 256 (order 4 or more), in
// order: a 16 x 16 square of the curve, found as the order-4 curve turned or mirrored
// into place, so a cell costs a table look-up rather than a walk through every level.
void hilbert_square_cells(int order, std::uint32_t base, Cell cells[256]);

// The curve position of a cell, the inverse of hilbert_cell.
std::uint32_t hilbert_position(int order, Cell cell);

// Calls emit(corner, side) for each square of cells that the curve positions from first
// to last (inclusive) fill, the fewest such squares, in curve order: an aligned run of
// 4^k positions is one square of 2^k cells a side.
template <class Emit>
void for_each_square(int order, std::uint32_t first, std::uint32_t last, Emit&& emit) {
    std::uint64_t position = first;
    const std::uint64_t end = std::uint64_t{last} + 1;
    while (position < end) {
        int level = 0;  // the square is 4^level positions
        while (level < order && (position & ((std::uint64_t{4} << (2 * level)) - 1)) == 0 &&
               position + (std::uint64_t{4} << (2 * level)) <= end) {
            ++level;
        }
        Cell corner = hilbert_cell(order, static_cast<std::uint32_t>(position));
        std::uint32_t side = std::uint32_t{1} << level;
        corner.x &= ~(side - 1);
        corner.y &= ~(side - 1);
        emit(corner, side);
        position += std::uint64_t{1} << (2 * level);
    }
}

// A network cut into 4^order equal aligned blocks, block b holding the b-th run of
// addresses: which block an address or a range falls in.
class BlockGrid {
public:
    // False when the network holds fewer addresses than 4^order, or the order is not
    // from 1 to hilbert_max_order. Host bits of the network are ignored.
    static bool make(Network network, int order, BlockGrid& grid);

    Network network() const { return network_; }
    int order() const { return order_; }
    std::uint32_t block_count() const { return std::uint32_t{1} << (2 * order_); }
    // The prefix length of one block.
    int block_prefix() const { return network_.prefix + 2 * order_; }

    // The block that holds the address; false when the network does not.
    bool block_of(Address address, std::uint32_t& block) const {
        if (address.family != network_.address.family) return false;
        uint128 offset = address.bits - network_.address.bits;
        if (offset > span_) return false;
        block = static_cast<std::uint32_t>(offset >> shift_);
        return true;
    }

    // The blocks the range touches, first to last; false when it misses the network.
    bool blocks_of(AddressRange range, std::uint32_t& first, std::uint32_t& last) const;

    // How many addresses of the range lie in the block (up to 2^120, a block of a /0).
    uint128 addresses_in(AddressRange range, std::uint32_t block) const;

    // The block's addresses as a range.
    AddressRange block_range(std::uint32_t block) const;

private:
    Network network_;  // host bits cleared
    int order_ = 0;
    int shift_ = 0;     // host bits of a block
    uint128 span_ = 0;  // the network's addresses less one
};

}  // namespace netsift
