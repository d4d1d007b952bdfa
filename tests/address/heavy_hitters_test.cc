// The hierarchical heavy hitters, and their share compared exactly.
#include "address/heavy_hitters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/address/counted_records.h"

namespace netsift {
namespace {

// One expected or found network in a form that compares as a whole. The total counts everything
// under the network; the discounted count leaves out what reported networks below it already
// account for, so it is at most the total, as in 40 of 100 for the /29 case.
struct Hitter {
    std::uint32_t key;
    int prefix;
    Count discounted, total;

    friend bool operator==(const Hitter&, const Hitter&) = default;
};

// The share's total is summed from the same records, so a case states only its percentage and the
// two cannot disagree. The result is sorted before it is copied because the vectors are compared
// element by element.
std::vector<Hitter> ipv4_hitters(std::vector<Counted<std::uint32_t>> addresses, std::uint64_t percent) {
    HeavyShare share{percent, 1, 0};
    for (const auto& record : addresses) share.total += record.count;
    auto found = heavy_hitters(CountedRecords<std::uint32_t>{addresses, {}}, 32, share);
    sort_heavy_hitters(found);
    std::vector<Hitter> hitters;
    for (const auto& hitter : found) hitters.push_back({hitter.key, hitter.prefix, hitter.discounted, hitter.total});
    return hitters;
}

// The octets are unsigned 32-bit values, so shifting 192 by 24 stays defined where a signed int
// would overflow. Each must be at most 255 or it would spill into the one before it.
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
    // Half of 9 is 4.5, so the pair's 6 reaches the share and a single address's 3 does not.
    HeavyShare share{50, 1, 9};
    auto hitters = heavy_hitters(CountedRecords<uint128>{addresses, {}}, 128, share);
    // 2001:db8::1 and ::2 part at /126; the rest, 3 of 9, is below the share at /31 and at
    // every network above it.
    ASSERT_EQ(hitters.size(), 1u);
    EXPECT_EQ(hitters[0].key, base);
    EXPECT_EQ(hitters[0].prefix, 126);
    EXPECT_TRUE(hitters[0].discounted == 6u);
    EXPECT_TRUE(hitters[0].total == 6u);
}

// The percentage is the first number divided by the second. Reaching it amounts to count * 100 *
// scale >= units * total in whole numbers: for 0.5% of 1000, a count of 5 gives 5000 against 5000,
// and 4 gives 4000. For 33.33% of 3, a count of 1 gives 10000 against 9999.
TEST(HeavyShare, ComparesDecimalPercentagesExactly) {
    HeavyShare half_percent{5, 10, 1000};
    EXPECT_TRUE(half_percent.reached(5));
    EXPECT_FALSE(half_percent.reached(4));
    HeavyShare third{3333, 100, 3};  // 33.33% of 3 is 0.9999
    EXPECT_TRUE(third.reached(1));
    EXPECT_FALSE(third.reached(0));
    // Totals past 2^64 and up to 2^128 - 1: the products take 192 bits.
    const Count two_to_64 = Count{1} << 64;
    HeavyShare half_of_large{50, 1, 2 * two_to_64};
    EXPECT_TRUE(half_of_large.reached(two_to_64));
    EXPECT_FALSE(half_of_large.reached(two_to_64 - 1));
    HeavyShare of_largest{1, 1000000000, largest_total};  // 10^-9 percent
    // The largest total does not divide evenly by 10^11, so the quotient rounded down lies just
    // below the share and one more lies just above it.
    EXPECT_TRUE(of_largest.reached(largest_total / 100000000000u + 1));
    EXPECT_FALSE(of_largest.reached(largest_total / 100000000000u));
    HeavyShare all_of_largest{100, 1, largest_total};
    EXPECT_TRUE(all_of_largest.reached(largest_total));
    EXPECT_FALSE(all_of_largest.reached(largest_total - 1));
}

TEST(HeavyHitters, CountsPastSixtyFourBits) {
    // Two addresses of 2^64 - 1 under half each, their /30 over it; the third passes up
    // 2^64 + 2, under half, to /0.
    const Count two_to_64 = Count{1} << 64;
    auto counted = testing::counted_records<std::uint32_t>(
        {{ip(10, 0, 0, 1), two_to_64 - 1}, {ip(10, 0, 0, 2), two_to_64 - 1}, {ip(192, 0, 2, 1), two_to_64 + 2}});
    // The three counts add up to exactly 3 * 2^64, so the share is 1.5 * 2^64. The /30 reaches it
    // with 2 * 2^64 - 2, and the 2^64 + 2 left at /0 does not.
    HeavyShare share{50, 1, 3 * two_to_64};
    auto found = heavy_hitters(counted, 32, share);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].key, ip(10, 0, 0, 0));
    EXPECT_EQ(found[0].prefix, 30);
    EXPECT_TRUE(found[0].discounted == 2 * two_to_64 - 2);
    EXPECT_TRUE(found[0].total == 2 * two_to_64 - 2);
    share.percent_units = 33;  // 33% of 3 * 2^64 is under 2^64 - 1: each address is one
    // Three and no more: with every address reported, nothing is left to count for the networks
    // above.
    EXPECT_EQ(heavy_hitters(counted, 32, share).size(), 3u);
}

}  // namespace
}  // namespace netsift
