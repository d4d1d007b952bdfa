// The Hilbert curve against the well-known wall map and its own inverse, the squares of
// a run of positions against the cells of the run, and the blocks of a network.
#include "address/hilbert.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

namespace netsift {
namespace {

// An order gives 2^order cells a side and 4^order positions; x grows to the right and y downwards.
// The first step depends on the order, down at 1 and right at 2, while the curve still ends in the
// top right corner. At order 4, position 127 closes the left half at x = 7, so that 128 can follow
// at x = 8.
TEST(Hilbert, FirstCellsAndTheWallMapsTopRow) {
    struct Case {
        int order;
        std::uint32_t d;
        Cell cell;
        const char* fault;
    } cases[] = {
        {1, 0, {0, 0}, "the start in the top left corner"},
        {1, 1, {0, 1}, "order 1 goes down first"},
        {1, 2, {1, 1}, "order 1's third cell"},
        {1, 3, {1, 0}, "order 1 ends in the top right corner"},
        {2, 1, {1, 0}, "order 2 goes right first"},
        {2, 15, {3, 0}, "order 2 ends in the top right corner"},
        {4, 255, {15, 0}, "the last /8 in the top right corner"},
        {4, 127, {7, 8}, "the left half ends beside the right half"},
        {12, (1u << 24) - 1, {4095, 0}, "the largest order's last cell"},
    };
    for (const Case& c : cases) EXPECT_EQ(hilbert_cell(c.order, c.d), c.cell) << c.fault;

    // At 16 cells over the whole IPv4 space, the top row holds these /8s.
    const std::uint32_t top_row[16] = {0, 1, 14, 15, 16, 19, 20, 21, 234, 235, 236, 239, 240, 241, 254, 255};
    for (std::uint32_t x = 0; x < 16; ++x) EXPECT_EQ(hilbert_cell(4, top_row[x]), (Cell{x, 0})) << x;
}

// Three properties are checked together for orders 1 to 7. As n * n positions give n * n different
// cells within the grid, every cell is covered without a separate check at the end.
TEST(Hilbert, EveryCellOnceNeighboursAdjacentInverseExact) {
    for (int order = 1; order <= 7; ++order) {
        std::uint32_t n = 1u << order;
        std::vector<bool> seen(std::size_t{n} * n);
        Cell before;
        for (std::uint32_t d = 0; d < n * n; ++d) {
            Cell cell = hilbert_cell(order, d);
            // The bounds are asserted before the cell is used as an index into seen, since a
            // failed ASSERT leaves the test at once.
            ASSERT_LT(cell.x, n);
            ASSERT_LT(cell.y, n);
            ASSERT_FALSE(seen[std::size_t{cell.y} * n + cell.x]) << "a cell twice at order " << order;
            seen[std::size_t{cell.y} * n + cell.x] = true;
            if (d > 0) {
                // The coordinates are unsigned, so the smaller is taken from the larger; a plain
                // difference would wrap on a step to the left or up. A sum of 1 also rules out
                // diagonal steps.
                std::uint32_t step = (cell.x > before.x ? cell.x - before.x : before.x - cell.x) +
                                     (cell.y > before.y ? cell.y - before.y : before.y - cell.y);
                ASSERT_EQ(step, 1u) << "a jump at order " << order << " position " << d;
            }
            ASSERT_EQ(hilbert_position(order, cell), d) << "the inverse at order " << order;
            before = cell;
        }
    }
}

TEST(Hilbert, SquaresOf256CellsAsTheCellsOneByOne) {
    // 256 cells are 4^4, so order 4 is the smallest grid that holds such a square, and there it is
    // the whole curve. The base moves in steps of 256 to stay aligned.
    for (int order = 4; order <= 9; ++order) {
        Cell cells[256];
        for (std::uint32_t base = 0; base < (1u << (2 * order)); base += 256) {
            hilbert_square_cells(order, base, cells);
            for (std::uint32_t d = 0; d < 256; ++d) {
                ASSERT_EQ(cells[d], hilbert_cell(order, base + d)) << "order " << order << " position " << base + d;
            }
        }
    }
}

// The squares of a run cover exactly its cells, each once, and are as few as the run's
// aligned pieces: random runs at order 5 and the edges of the whole curve.
TEST(Hilbert, SquaresOfARunFillExactlyItsCells) {
    constexpr int order = 5;
    constexpr std::uint32_t n = 1u << order;
    std::mt19937 random(7);
    // The fixed runs are the extremes: the whole curve, its first and last cell, 16 to 31 as one
    // aligned piece, 15 to 16 across an alignment boundary, and everything but the two end cells,
    // which needs many pieces.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs = {{0, n * n - 1}, {0, 0}, {n * n - 1, n * n - 1},
                                                                 {16, 31}, {15, 16}, {1, n * n - 2}};
    for (int i = 0; i < 300; ++i) {
        std::uint32_t a = random() % (n * n);
        std::uint32_t b = random() % (n * n);
        // The two draws come in either order, and a run needs its first position not above its
        // last.
        runs.emplace_back(std::min(a, b), std::max(a, b));
    }
    for (auto [first, last] : runs) {
        std::set<std::uint32_t> covered;
        int squares = 0;
        for_each_square(order, first, last, [&](Cell corner, std::uint32_t side) {
            ++squares;
            for (std::uint32_t y = corner.y; y < corner.y + side; ++y) {
                for (std::uint32_t x = corner.x; x < corner.x + side; ++x) {
                    // Mapping the square's cells back to positions lets the run be checked in its
                    // own terms, and a failed insert shows squares that overlap.
                    EXPECT_TRUE(covered.insert(hilbert_position(order, {x, y})).second) << "a cell twice";
                }
            }
        });
        // Distinct positions, as many as the run is long, with the run's own smallest and largest,
        // can only be the run itself. The size is asserted first, so the set is known not to be
        // empty when its ends are read.
        ASSERT_EQ(covered.size(), last - first + 1) << first << "-" << last;
        EXPECT_EQ(*covered.begin(), first);
        EXPECT_EQ(*covered.rbegin(), last);
        // Up to three squares of a size are needed at either end of a run, hence six for each
        // order. The run 1 to 1022 takes 26: three each of 1, 4, 16 and 64 cells at both ends and
        // two of 256 in the middle, against a limit of 30.
        EXPECT_LE(squares, 6 * order) << "a run is cut into too many squares";
    }
    int whole = 0;
    for_each_square(order, 0, n * n - 1, [&](Cell, std::uint32_t side) {
        ++whole;
        EXPECT_EQ(side, n);
    });
    EXPECT_EQ(whole, 1) << "the whole curve is one square";
}

Network net(Family family, uint128 bits, int prefix) { return {{family, bits}, prefix}; }

TEST(BlockGrid, WhichBlockAnAddressFallsIn) {
    constexpr uint128 doc6 = make_uint128(0x20010db800000000, 0);
    struct Case {
        Network network;
        int order;
        Address address;
        bool inside;
        std::uint32_t block;
        const char* fault;
    } cases[] = {
        {net(Family::ipv4, 0, 0), 4, Address::ipv4(0x0a010203), true, 10, "a /8 a block: the first octet"},
        {net(Family::ipv4, 0, 0), 12, Address::ipv4(0xfffffffe), true, (1u << 24) - 1, "the last /24"},
        {net(Family::ipv4, 0x0a000000, 8), 4, Address::ipv4(0x0a01ffff), true, 1, "a /8 in /16s"},
        {net(Family::ipv4, 0x0a000000, 8), 4, Address::ipv4(0x0b000000), false, 0, "just past the network"},
        {net(Family::ipv4, 0x0a000000, 8), 4, Address::ipv4(0x09ffffff), false, 0, "just before it"},
        {net(Family::ipv4, 0x0a7f0000, 8), 4, Address::ipv4(0x0a000001), true, 0, "host bits of the network ignored"},
        {net(Family::ipv4, 0, 0), 4, Address::ipv6(5), false, 0, "the other family"},
        {net(Family::ipv6, doc6, 32), 10, Address::ipv6(doc6 | make_uint128(0xffffffff, ~std::uint64_t{0})), true,
         (1u << 20) - 1, "an IPv6 /32's last /52"},
        {net(Family::ipv6, 0, 0), 4, Address::ipv6(make_uint128(0x2001000000000000, 0)), true, 0x20,
         "the whole IPv6 space"},
    };
    for (const Case& c : cases) {
        BlockGrid grid;
        ASSERT_TRUE(BlockGrid::make(c.network, c.order, grid)) << c.fault;
        std::uint32_t block = 0;
        EXPECT_EQ(grid.block_of(c.address, block), c.inside) << c.fault;
        if (c.inside) {
            EXPECT_EQ(block, c.block) << c.fault;
        }
    }
}

// The prefix and the 2 * order block bits must fit in the address: 8 + 24 is exactly 32 and 104 +
// 24 exactly 128, while one bit more fails. Order 13 would fit in an IPv4 /0 by that sum and is
// refused by the limit on the order itself.
TEST(BlockGrid, NetworksTooSmallForTheOrder) {
    BlockGrid grid;
    EXPECT_TRUE(BlockGrid::make(net(Family::ipv4, 0, 8), 12, grid)) << "a /8 has exactly 4096 x 4096 addresses";
    EXPECT_FALSE(BlockGrid::make(net(Family::ipv4, 0, 9), 12, grid)) << "a /9 has fewer";
    EXPECT_TRUE(BlockGrid::make(net(Family::ipv6, 0, 104), 12, grid));
    EXPECT_FALSE(BlockGrid::make(net(Family::ipv6, 0, 105), 12, grid));
    EXPECT_FALSE(BlockGrid::make(net(Family::ipv4, 0, 0), 13, grid)) << "beyond the largest order";
}

TEST(BlockGrid, RangesClippedToTheNetworkAndAddressesPerBlock) {
    BlockGrid grid;
    ASSERT_TRUE(BlockGrid::make(net(Family::ipv4, 0x0a000000, 8), 4, grid));  // /16 blocks
    struct Case {
        AddressRange range;
        bool touches;
        std::uint32_t first, last;
        uint128 in_first, in_last;
        const char* fault;
    } cases[] = {
        {{Family::ipv4, 0x0a000000, 0x0affffff}, true, 0, 255, 65536, 65536, "the whole network"},
        {{Family::ipv4, 0, 0xffffffff}, true, 0, 255, 65536, 65536, "the whole space, clipped"},
        {{Family::ipv4, 0x0a0100ff, 0x0a020000}, true, 1, 2, 65281, 1, "partial at both ends"},
        {{Family::ipv4, 0x0a050505, 0x0a050505}, true, 5, 5, 1, 1, "one address"},
        {{Family::ipv4, 0x09000000, 0x0a00ffff}, true, 0, 0, 65536, 65536, "from below into the first block"},
        {{Family::ipv4, 0x0b000000, 0x0c000000}, false, 0, 0, 0, 0, "above"},
        {{Family::ipv6, 0x0a000000, 0x0affffff}, false, 0, 0, 0, 0, "the other family"},
    };
    for (const Case& c : cases) {
        std::uint32_t first = 0, last = 0;
        ASSERT_EQ(grid.blocks_of(c.range, first, last), c.touches) << c.fault;
        // When the range misses the network there is no first or last block, so the remaining
        // checks would have nothing to compare.
        if (!c.touches) continue;
        EXPECT_EQ(first, c.first) << c.fault;
        EXPECT_EQ(last, c.last) << c.fault;
        EXPECT_TRUE(grid.addresses_in(c.range, first) == c.in_first) << c.fault;
        EXPECT_TRUE(grid.addresses_in(c.range, last) == c.in_last) << c.fault;
    }
    // The range fills block 0 exactly and block 1 begins right after it, so a count that ran one
    // address too far would show here.
    EXPECT_TRUE(grid.addresses_in({Family::ipv4, 0x0a000000, 0x0a00ffff}, 1) == 0) << "a block the range misses";
    EXPECT_EQ(grid.block_range(255), (AddressRange{Family::ipv4, 0x0aff0000, 0x0affffff}));
}

}  // namespace
}  // namespace netsift
