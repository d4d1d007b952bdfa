// The counting core: the count table, the grouping by network and the heavy hitters.
#include "address/tally.h"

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

// Enough keys to pass from the table to sorted runs and merge several batches, added
// one by one, with counts, and as pieces added up; the counts must be the plain sums.
template <class Bits>
void check_key_counts(std::uint64_t distinct, std::uint64_t occurrences, Bits (*key_of)(std::uint64_t)) {
    KeyCounts<Bits> whole;
    KeyCounts<Bits> first_part;
    KeyCounts<Bits> second_part;
    std::map<Bits, std::uint64_t> reference;
    std::vector<Bits> ones;
    std::uint64_t state = 1;
    for (std::uint64_t at = 0; at < occurrences; ++at) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        Bits key = key_of((state >> 33) % distinct);
        KeyCounts<Bits>& part = at < occurrences / 3 ? first_part : second_part;
        if (at % 97 == 0) {
            ASSERT_TRUE(whole.add(key, at % 5 + 2));
            ASSERT_TRUE(part.add(key, at % 5 + 2));
            reference[key] += at % 5 + 2;
        } else {
            ones.push_back(key);
            reference[key] += 1;
        }
        if (ones.size() == 256 || at + 1 == occurrences) {
            whole.add_ones(ones.data(), ones.size());
            part.add_ones(ones.data(), ones.size());
            ones.clear();
        }
    }
    ASSERT_TRUE(first_part.add(second_part));
    std::vector<Counted<Bits>> expected;
    for (auto [key, count] : reference) expected.push_back({key, count});
    EXPECT_EQ(whole.take_sorted(), expected);
    EXPECT_EQ(first_part.take_sorted(), expected);
    EXPECT_TRUE(whole.empty());
}

TEST(KeyCounts, SumsEachKeyThroughTheTableAndTheSortedRuns) {
    check_key_counts<std::uint32_t>(300000, 1600000, [](std::uint64_t n) { return static_cast<std::uint32_t>(n * 2654435761u); });
    check_key_counts<uint128>(200000, 700000, [](std::uint64_t n) { return make_uint128(n % 3, n * 40503u); });
    // Few keys stay in the table.
    check_key_counts<std::uint32_t>(100, 5000, [](std::uint64_t n) { return static_cast<std::uint32_t>(n); });
}

TEST(AddressTally, CountsEachAddressForItsNetwork) {
    AddressTally tally(24, 0);
    ASSERT_TRUE(tally.add(Address::ipv4(0x0a000001), 1));
    ASSERT_TRUE(tally.add(Address::ipv4(0x0a0000ff), 2));
    ASSERT_TRUE(tally.add(Address::ipv4(0x0a000100), 1));
    ASSERT_TRUE(tally.add(Address::ipv6(make_uint128(0x20010db800000000u, 1)), 1));
    ASSERT_TRUE(tally.add(Address::ipv6(~uint128{0}), 1));
    std::vector<Counted<std::uint32_t>> ipv4 = {{0x0a000000u, 3}, {0x0a000100u, 1}};
    std::vector<Counted<uint128>> ipv6 = {{0, 2}};  // /0 holds every address of the family
    EXPECT_EQ(tally.ipv4.take_sorted(), ipv4);
    EXPECT_EQ(tally.ipv6.take_sorted(), ipv6);
}

TEST(GroupDistinct, SumsAndCountsTheAddressesOfEachNetwork) {
    std::vector<Counted<std::uint32_t>> addresses = {{0x0a000001u, 5}, {0x0a000002u, 1}, {0x0a000100u, 2}};
    struct Case {
        int prefix;
        std::vector<std::uint64_t> counts, distinct;
    };
    for (const Case& c : std::vector<Case>{
             {32, {5, 1, 2}, {1, 1, 1}},
             {24, {6, 2}, {2, 1}},
             {0, {8}, {3}},
         }) {
        auto networks = group_distinct(addresses, 32, c.prefix);
        ASSERT_EQ(networks.size(), c.counts.size()) << c.prefix;
        for (std::size_t at = 0; at < networks.size(); ++at) {
            EXPECT_EQ(networks[at].count, c.counts[at]) << c.prefix;
            EXPECT_EQ(networks[at].distinct, c.distinct[at]) << c.prefix;
        }
    }
}

struct Hitter {
    std::uint32_t key;
    int prefix;
    std::uint64_t discounted, total;

    friend bool operator==(const Hitter&, const Hitter&) = default;
};

std::vector<Hitter> ipv4_hitters(std::vector<Counted<std::uint32_t>> addresses, std::uint64_t percent) {
    HeavyShare share{percent, 1, 0};
    for (const auto& record : addresses) share.total += record.count;
    auto found = heavy_hitters(addresses, 32, share);
    sort_heavy_hitters(found);
    std::vector<Hitter> hitters;
    for (const auto& hitter : found) hitters.push_back({hitter.key, hitter.prefix, hitter.discounted, hitter.total});
    return hitters;
}

constexpr std::uint32_t ip(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return a << 24 | b << 16 | c << 8 | d;
}

TEST(HeavyHitters, ReportsEachNetworkWhoseDiscountedCountReachesTheShare) {
    struct Case {
        const char* fault;
        std::vector<Counted<std::uint32_t>> addresses;
        std::uint64_t percent;
        std::vector<Hitter> expected;
    };
    std::vector<Case> cases = {
        {"one address is its own heavy hitter, not its networks too", {{ip(10, 0, 0, 1), 4}}, 50,
         {{ip(10, 0, 0, 1), 32, 4, 4}}},
        // Four /24s of a /16 with 9% each, two at a time 18%: only the /16 reaches 20%.
        {"light parts that are heavy together show as the network that holds them",
         {{ip(10, 1, 0, 1), 9}, {ip(10, 1, 64, 1), 9}, {ip(10, 1, 128, 1), 9}, {ip(10, 1, 192, 1), 9},
          {ip(192, 0, 2, 1), 64}},
         20, {{ip(192, 0, 2, 1), 32, 64, 64}, {ip(10, 1, 0, 0), 16, 36, 36}}},
        {"a reported address is discounted from the networks above it",
         {{ip(10, 0, 0, 1), 60}, {ip(10, 0, 0, 2), 20}, {ip(10, 0, 0, 5), 20}}, 40,
         {{ip(10, 0, 0, 1), 32, 60, 60}, {ip(10, 0, 0, 0), 29, 40, 100}}},
        {"halves below the share add up at /0",
         {{ip(0, 0, 0, 0), 30}, {ip(127, 255, 255, 255), 20}, {ip(128, 0, 0, 0), 25}, {ip(255, 255, 255, 255), 25}},
         60, {{0, 0, 100, 100}}},
        // Exactly the share: at least, not above.
        {"a count of exactly the share is reported",
         {{ip(10, 0, 0, 1), 1}, {ip(10, 0, 0, 2), 1}, {ip(10, 0, 0, 3), 1}, {ip(10, 0, 0, 4), 1}}, 25,
         {{ip(10, 0, 0, 1), 32, 1, 1}, {ip(10, 0, 0, 2), 32, 1, 1}, {ip(10, 0, 0, 3), 32, 1, 1},
          {ip(10, 0, 0, 4), 32, 1, 1}}},
        {"the whole share is reached first where all the addresses meet, not at /0",
         {{ip(1, 0, 0, 0), 1}, {ip(2, 0, 0, 0), 1}, {ip(3, 0, 0, 0), 1}}, 100, {{0, 6, 3, 3}}},
        {"no addresses", {}, 1, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ipv4_hitters(c.addresses, c.percent), c.expected) << c.fault;
}

TEST(HeavyHitters, WalksTheWholeIpv6Tree) {
    uint128 base = make_uint128(0x20010db800000000u, 0);
    std::vector<Counted<uint128>> addresses = {{base | 1, 3}, {base | 2, 3}, {make_uint128(0x20010db900000000u, 0), 3}};
    HeavyShare share{50, 1, 9};
    auto hitters = heavy_hitters(addresses, 128, share);
    // 2001:db8::1 and ::2 part at /126; the rest, 3 of 9, is below the share at /31 and at
    // every network above it.
    ASSERT_EQ(hitters.size(), 1u);
    EXPECT_EQ(hitters[0].key, base);
    EXPECT_EQ(hitters[0].prefix, 126);
    EXPECT_EQ(hitters[0].discounted, 6u);
    EXPECT_EQ(hitters[0].total, 6u);
}

TEST(HeavyShare, ComparesDecimalPercentagesExactly) {
    HeavyShare half_percent{5, 10, 1000};
    EXPECT_TRUE(half_percent.reached(5));
    EXPECT_FALSE(half_percent.reached(4));
    HeavyShare third{3333, 100, 3};  // 33.33% of 3 is 0.9999
    EXPECT_TRUE(third.reached(1));
    EXPECT_FALSE(third.reached(0));
}

}  // namespace
}  // namespace netsift
