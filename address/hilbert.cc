// The Hilbert curve by quadrants, two bits of the position a level, lowest first.
#include "address/hilbert.h"

#include <algorithm>
#include <array>
#include <utility>

namespace netsift {

namespace {

// Turns a sub-square of `side` cells so that its curve joins its neighbours'.
void rotate(std::uint32_t side, Cell& cell, std::uint32_t rx, std::uint32_t ry) {
    // The quadrants with ry 1, second and third along the curve, already point the right way; only
    // the first and last are turned.
    if (ry != 0) return;
    if (rx == 1) {
        // Needs coordinates below `side`, or the unsigned subtraction wraps.
        cell.x = side - 1 - cell.x;
        cell.y = side - 1 - cell.y;
    }
    std::swap(cell.x, cell.y);
}

}  // namespace

// Grows the cell from the smallest square outwards. Order 2, d = 7: the low digit 3 gives (1, 0),
// then digit 1 adds side 2 to y, giving (1, 2).
Cell hilbert_cell(int order, std::uint32_t d) {
    Cell cell;
    std::uint32_t t = d;
    for (std::uint32_t side = 1; side < (std::uint32_t{1} << order); side *= 2) {
        std::uint32_t rx = 1 & (t / 2);
        // Digits 0, 1, 2, 3 give (rx, ry) = (0,0), (0,1), (1,1), (1,0), so consecutive quadrants
        // share an edge.
        std::uint32_t ry = 1 & (t ^ rx);
        // Turn first, then shift: the turn works on coordinates still inside the sub-square.
        rotate(side, cell, rx, ry);
        cell.x += side * rx;
        cell.y += side * ry;
        t /= 4;
    }
    return cell;
}

void hilbert_square_cells(int order, std::uint32_t base, Cell cells[256]) {
    static const auto curve = [] {
        std::array<Cell, 256> order_4;
        for (std::uint32_t d = 0; d < 256; ++d) order_4[d] = hilbert_cell(4, d);
        return order_4;
    }();
    // The eight ways to place a square on itself.
    auto place = [](int way, Cell c) -> Cell {
        std::uint32_t x = (way & 1) != 0 ? 15 - c.x : c.x;
        std::uint32_t y = (way & 2) != 0 ? 15 - c.y : c.y;
        // The swap comes after the mirroring: way 5 takes (3, 0) to (12, 0), then to (0, 12).
        return (way & 4) != 0 ? Cell{y, x} : Cell{x, y};
    };
    Cell start = hilbert_cell(order, base);
    Cell corner{start.x & ~15u, start.y & ~15u};
    auto local = [&](std::uint32_t d) {
        Cell c = hilbert_cell(order, base + d);
        return Cell{c.x - corner.x, c.y - corner.y};
    };
    Cell second = local(1), middle = local(128), last = local(255);
    for (int way = 0; way < 8; ++way) {
        // The order-4 curve starts and ends at two corners of one side, (0, 0) and (15, 0), so at
        // most one way can match.
        if (place(way, curve[0]) == Cell{start.x - corner.x, start.y - corner.y} && place(way, curve[1]) == second &&
            place(way, curve[128]) == middle && place(way, curve[255]) == last) {
            for (std::uint32_t d = 0; d < 256; ++d) {
                Cell c = place(way, curve[d]);
                cells[d] = {corner.x + c.x, corner.y + c.y};
            }
            return;
        }
    }
    // No placement matched: each cell takes the full walk.
    for (std::uint32_t d = 0; d < 256; ++d) cells[d] = hilbert_cell(order, base + d);
}

std::uint32_t hilbert_position(int order, Cell cell) {
    std::uint32_t n = std::uint32_t{1} << order;
    std::uint32_t d = 0;
    for (std::uint32_t side = n / 2; side > 0; side /= 2) {
        std::uint32_t rx = (cell.x & side) > 0 ? 1 : 0;
        std::uint32_t ry = (cell.y & side) > 0 ? 1 : 0;
        // Undoes the digit mapping of hilbert_cell, largest quadrant first: (1, 2) at order 2 adds
        // 4 * 1, then 1 * 3, giving 7.
        d += side * side * ((3 * rx) ^ ry);
        // Passes n, not `side`, because the higher bits are still set in the cell; flipping them
        // is harmless, as later rounds test only lower ones.
        rotate(n, cell, rx, ry);
    }
    return d;
}

bool BlockGrid::make(Network network, int order, BlockGrid& grid) {
    if (order < 1 || order > hilbert_max_order) return false;
    int host_bits = bit_width(network.address.family) - network.prefix;
    if (host_bits < 2 * order) return false;
    grid.network_ = {network_address(network), network.prefix};
    grid.order_ = order;
    // An IPv4 /8 at order 8 has 24 host bits, leaving 8 per block: each cell is a /24.
    grid.shift_ = host_bits - 2 * order;
    grid.span_ = host_mask(network.address.family, network.prefix);
    return true;
}

bool BlockGrid::blocks_of(AddressRange range, std::uint32_t& first, std::uint32_t& last) const {
    if (range.family != network_.address.family) return false;
    uint128 base = network_.address.bits;
    uint128 top = base + span_;
    if (range.last < base || range.first > top) return false;
    // Clamped to the network first, so a range that starts before it begins at block 0. On false,
    // neither output is written.
    first = static_cast<std::uint32_t>((std::max(range.first, base) - base) >> shift_);
    last = static_cast<std::uint32_t>((std::min(range.last, top) - base) >> shift_);
    return true;
}

AddressRange BlockGrid::block_range(std::uint32_t block) const {
    // An order of at least 1 keeps the shift at 126 or less, within the 128-bit type.
    uint128 first = network_.address.bits + (static_cast<uint128>(block) << shift_);
    return {network_.address.family, first, first + ((uint128{1} << shift_) - 1)};
}

uint128 BlockGrid::addresses_in(AddressRange range, std::uint32_t block) const {
    AddressRange whole = block_range(block);
    if (range.family != whole.family || range.last < whole.first || range.first > whole.last) return 0;
    return std::min(range.last, whole.last) - std::max(range.first, whole.first) + 1;
}

}  // namespace netsift
