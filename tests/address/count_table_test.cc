// The count table: sums per key through growth, counts past 32 and 64 bits.
#include "address/count_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "tests/address/counted_records.h"

namespace netsift {
namespace {

using namespace netsift::testing;

TEST(CountTable, SumsEachKeyAndGivesThemInKeyOrder) {
    CountTable<std::uint32_t> table;
    // 0 is a key like any other: a count of zero, not a key, marks a free slot.
    for (std::uint32_t key : {7u, 0u, 7u, 0xffffffffu, 7u}) table.add(key, 1);
    table.add(0u, 4);
    EXPECT_EQ(table.size(), 3u);
    std::vector<WholeCount<std::uint32_t>> expected = {{0u, 5}, {7u, 3}, {0xffffffffu, 1}};
    EXPECT_EQ(whole_counts(table.take_sorted()), expected);
    EXPECT_EQ(table.size(), 0u);
}

TEST(CountTable, KeepsEveryKeyThroughGrowthAndAddsPartialTablesUp) {
    // Pieces of one input counted apart add up to the count of the whole.
    CountTable<uint128> whole;
    CountTable<uint128> first_half;
    CountTable<uint128> second_half;
    std::map<uint128, std::uint64_t> reference;
    for (std::uint64_t at = 0; at < 50000; ++at) {
        // Keys that differ only in their high half must not collide into one.
        uint128 key = make_uint128(at % 7919, at % 3) << (at % 2);
        whole.add(key, at % 5 + 1);
        (at < 25000 ? first_half : second_half).add(key, at % 5 + 1);
        reference[key] += at % 5 + 1;
    }
    first_half.add(second_half);
    std::vector<WholeCount<uint128>> expected;
    for (auto [key, count] : reference) expected.push_back({key, count});
    EXPECT_EQ(whole_counts(whole.take_sorted()), expected);
    EXPECT_EQ(whole_counts(first_half.take_sorted()), expected);
}

TEST(CountTable, MovesACountPastThirtyTwoBitsToWideSlots) {
    // IPv4 slots hold 32-bit counts; one occurrence more must not wrap one to zero.
    CountTable<std::uint32_t> table;
    const std::uint32_t keys[] = {5u, 5u, 5u, 6u};
    table.add(5u, 0xfffffffeu);
    table.add_ones(keys, 4);
    for (int grow = 0; grow < 5000; ++grow) table.add(static_cast<std::uint32_t>(1000 + grow), 1);
    table.add_ones(keys, 1);
    std::vector<WholeCount<std::uint32_t>> records = whole_counts(table.take_sorted());
    ASSERT_EQ(records.size(), 5002u);
    EXPECT_EQ(records[0], (WholeCount<std::uint32_t>{5u, 0x100000002u}));
    EXPECT_EQ(records[1], (WholeCount<std::uint32_t>{6u, 1}));
}

// Sums around 2^64 and 2^128 for each slot width, through growth (the moved marks move
// with their slots) and through the sum of two tables.
template <class Bits>
void check_sums_past_sixty_four_bits(Bits (*key_of)(std::uint32_t)) {
    const Count two_to_64 = Count{1} << 64;
    struct Case {
        const char* fault;
        std::vector<Count> added;  // to one key, in turn
        Count sum;
    };
    const std::vector<Case> cases = {
        {"one below the mark stays in its slot", {UINT64_MAX - 2, 1}, UINT64_MAX - 1},
        {"a 64-bit slot's largest count is the mark: it moves", {UINT64_MAX - 1, 1}, UINT64_MAX},
        {"a sum past 2^64 - 1 is kept whole, not refused", {UINT64_MAX, 1}, two_to_64},
        {"two of the largest line's count", {UINT64_MAX, UINT64_MAX}, 2 * two_to_64 - 2},
        {"a low half that wraps to zero is no free slot", {two_to_64 - 1, 1, two_to_64 - 1, 1}, 2 * two_to_64},
        {"a count read past 2^64 at once", {two_to_64 * 5 + 3}, two_to_64 * 5 + 3},
        {"up to the largest total", {largest_total - 2, 1}, largest_total - 1},
        {"a 32-bit slot's count moves on, then again", {0xffffffffu, UINT64_MAX, 7}, two_to_64 + 0xffffffffu + 6},
    };
    for (const Case& c : cases) {
        CountTable<Bits> table;
        CountTable<Bits> halves[2];
        std::size_t turn = 0;
        for (Count count : c.added) {
            table.add(key_of(1), count);
            halves[turn++ % 2].add(key_of(1), count);
            // Others around it, enough to grow the table past its first size.
            for (std::uint32_t other = 2; other < 2000; ++other) table.add(key_of(other), 1);
        }
        // An occurrence more of a count moved out of its slot must not wrap the mark.
        const Bits one[] = {key_of(1)};
        table.add_ones(one, 1);
        halves[0].add_ones(one, 1);
        halves[0].add(halves[1]);
        EXPECT_TRUE(table.count_of(key_of(1)) == c.sum + 1) << c.fault;
        EXPECT_TRUE(halves[0].count_of(key_of(1)) == c.sum + 1) << c.fault;
        EXPECT_TRUE(table.count_of(key_of(2)) == c.added.size()) << c.fault;
        CountedRecords<Bits> records = table.take_sorted();
        ASSERT_EQ(records.records.size(), 1999u) << c.fault;
        EXPECT_TRUE(records.count(records.records[0]) == c.sum + 1) << c.fault;
    }
}

TEST(CountTable, SumsPastSixtyFourBitsExactly) {
    check_sums_past_sixty_four_bits<std::uint32_t>([](std::uint32_t n) { return n; });
    check_sums_past_sixty_four_bits<uint128>([](std::uint32_t n) { return make_uint128(n, ~std::uint64_t{n}); });
    check_sums_past_sixty_four_bits<std::uint64_t>([](std::uint32_t n) { return std::uint64_t{n} << 32; });
}

TEST(CountTable, WeightsThatPassSixtyFourBits) {
    CountTable<std::uint32_t> table;
    const std::uint32_t keys[] = {9u, 9u, 4u};
    const std::uint64_t weights[] = {UINT64_MAX, UINT64_MAX, 1};
    table.add_weighted(keys, weights, 3);
    table.add_weighted(keys, weights, 3);
    std::vector<WholeCount<std::uint32_t>> expected = {{4u, 2}, {9u, 4 * Count{UINT64_MAX}}};
    EXPECT_EQ(whole_counts(table.take_sorted()), expected);
}

}  // namespace
}  // namespace netsift
