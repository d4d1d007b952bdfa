// Pairs counted by weight: sums past 2^64 in both families, in the order of the output.
#include "address/pair_tally.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/address/counted_records.h"

namespace netsift {
namespace {

// Adds weighted address pairs of both families to one PairTally and takes each family out again in
// order of count, the largest first. The IPv4 pairs are packed into 64-bit keys by ipv4_pair,
// while the IPv6 pairs stay structs. Repeats inside a call and across calls must both be summed.
TEST(PairTally, WeighsPairsPastSixtyFourBits) {
    const Count two_to_64 = Count{1} << 64;
    PairTally pairs;
    const std::uint64_t ipv4[] = {PairTally::ipv4_pair(1, 2), PairTally::ipv4_pair(3, 4), PairTally::ipv4_pair(1, 2)};
    const std::uint64_t weights[] = {UINT64_MAX, 5, 2};
    pairs.add_ipv4(ipv4, weights, 3);
    // Only the first pair is added again: 2^64 - 1 + 2 + 2^64 - 1 makes exactly 2 * 2^64, whose
    // low 64 bits are zero.
    pairs.add_ipv4(ipv4, weights, 1);
    const Ipv6Pair ipv6[] = {{7, 8}, {7, 9}, {7, 8}};
    pairs.add_ipv6(ipv6, weights, 3);
    pairs.add_ipv6(ipv6, weights, 3);
    std::vector<testing::WholeCount<std::uint64_t>> expected4 = {{PairTally::ipv4_pair(1, 2), 2 * two_to_64},
                                                                 {PairTally::ipv4_pair(3, 4), 5}};
    EXPECT_EQ(testing::whole_counts(pairs.take_ipv4_by_count()), expected4);
    std::vector<CountedIpv6Pair> taken = pairs.take_ipv6_by_count();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_TRUE(taken[0].pair.destination == 8 && taken[0].count == 2 * two_to_64 + 2);
    EXPECT_TRUE(taken[1].pair.destination == 9 && taken[1].count == 10);
}

}  // namespace
}  // namespace netsift
