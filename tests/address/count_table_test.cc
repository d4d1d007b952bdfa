// The count table: sums per key through growth, counts past 32 and 64 bits.
#include "address/count_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

namespace netsift {
namespace {

TEST(CountTable, SumsEachKeyAndGivesThemInKeyOrder) {
    CountTable<std::uint32_t> table;
    // 0 is a key like any other: a count of zero, not a key, marks a free slot.
    for (std::uint32_t key : {7u, 0u, 7u, 0xffffffffu, 7u}) ASSERT_TRUE(table.add(key, 1));
    ASSERT_TRUE(table.add(0u, 4));
    EXPECT_EQ(table.size(), 3u);
    std::vector<Counted<std::uint32_t>> expected = {{0u, 5}, {7u, 3}, {0xffffffffu, 1}};
    EXPECT_EQ(table.take_sorted(), expected);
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
        ASSERT_TRUE(whole.add(key, at % 5 + 1));
        ASSERT_TRUE((at < 25000 ? first_half : second_half).add(key, at % 5 + 1));
        reference[key] += at % 5 + 1;
    }
    ASSERT_TRUE(first_half.add(second_half));
    std::vector<Counted<uint128>> expected;
    for (auto [key, count] : reference) expected.push_back({key, count});
    EXPECT_EQ(whole.take_sorted(), expected);
    EXPECT_EQ(first_half.take_sorted(), expected);
}

TEST(CountTable, MovesACountPastThirtyTwoBitsToWideSlots) {
    // IPv4 slots hold 32-bit counts; one occurrence more must not wrap one to zero.
    CountTable<std::uint32_t> table;
    const std::uint32_t keys[] = {5u, 5u, 5u, 6u};
    ASSERT_TRUE(table.add(5u, 0xfffffffeu));
    table.add_ones(keys, 4);
    for (int grow = 0; grow < 5000; ++grow) ASSERT_TRUE(table.add(static_cast<std::uint32_t>(1000 + grow), 1));
    table.add_ones(keys, 1);
    std::vector<Counted<std::uint32_t>> records = table.take_sorted();
    ASSERT_EQ(records.size(), 5002u);
    EXPECT_EQ(records[0], (Counted<std::uint32_t>{5u, 0x100000002u}));
    EXPECT_EQ(records[1], (Counted<std::uint32_t>{6u, 1}));
}

TEST(CountTable, RefusesASumPastSixtyFourBits) {
    CountTable<std::uint32_t> table;
    ASSERT_TRUE(table.add(1u, UINT64_MAX - 1));
    EXPECT_TRUE(table.add(1u, 1));
    EXPECT_FALSE(table.add(1u, 1));
    std::vector<Counted<std::uint32_t>> expected = {{1u, UINT64_MAX}};
    EXPECT_EQ(table.take_sorted(), expected);
}

}  // namespace
}  // namespace netsift
