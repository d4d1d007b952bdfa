// Counting by network: each address for its network, and the distinct addresses of each.
#include "address/tally.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/address/counted_records.h"

namespace netsift {
namespace {

using namespace netsift::testing;

TEST(AddressTally, CountsEachAddressForItsNetwork) {
    AddressTally tally(24, 0);
    tally.add(Address::ipv4(0x0a000001), 1);
    tally.add(Address::ipv4(0x0a0000ff), 2);
    tally.add(Address::ipv4(0x0a000100), 1);
    tally.add(Address::ipv6(make_uint128(0x20010db800000000u, 1)), 1);
    tally.add(Address::ipv6(~uint128{0}), 1);
    std::vector<WholeCount<std::uint32_t>> ipv4 = {{0x0a000000u, 3}, {0x0a000100u, 1}};
    std::vector<WholeCount<uint128>> ipv6 = {{0, 2}};  // /0 holds every address of the family
    EXPECT_EQ(whole_counts(tally.ipv4.take_sorted()), ipv4);
    EXPECT_EQ(whole_counts(tally.ipv6.take_sorted()), ipv6);
}

TEST(GroupDistinct, SumsAndCountsTheAddressesOfEachNetwork) {
    const Count two_to_64 = Count{1} << 64;
    // The last address's count is kept beside the records, and the sums pass 2^64.
    auto addresses = counted_records<std::uint32_t>(
        {{0x0a000001u, 5}, {0x0a000002u, 1}, {0x0a000100u, 2}, {0x0b000000u, two_to_64 - 1}});
    struct Case {
        int prefix;
        // One count and one number of distinct addresses for each expected network, in ascending
        // order of network. At /24 the first two addresses merge into 5 + 1 = 6 with 2 distinct;
        // at /0 everything merges into 8 + 2^64 - 1, which is 2^64 + 7.
        std::vector<Count> counts;
        std::vector<std::uint64_t> distinct;
    };
    for (const Case& c : std::vector<Case>{
             {32, {5, 1, 2, two_to_64 - 1}, {1, 1, 1, 1}},
             {24, {6, 2, two_to_64 - 1}, {2, 1, 1}},
             {0, {two_to_64 + 7}, {4}},
         }) {
        auto networks = group_distinct(addresses, 32, c.prefix);
        // Stops here on a wrong number of networks, because the loop below indexes the expected
        // lists by it.
        ASSERT_EQ(networks.size(), c.counts.size()) << c.prefix;
        for (std::size_t at = 0; at < networks.size(); ++at) {
            EXPECT_TRUE(networks[at].count == c.counts[at]) << c.prefix << " " << at;
            EXPECT_EQ(networks[at].distinct, c.distinct[at]) << c.prefix;
        }
    }
}

TEST(SortByCount, OrdersCountsPastSixtyFourBitsAboveTheRest) {
    const Count two_to_64 = Count{1} << 64;
    // The counts lie on both sides of 2^64. If only the low 64 bits were compared, 2^64 itself
    // would count as 0 and sort last instead of second.
    auto counted = counted_records<std::uint32_t>(
        {{1u, 5}, {2u, two_to_64}, {3u, UINT64_MAX - 1}, {4u, two_to_64 + 1}, {5u, 5}, {6u, UINT64_MAX}});
    sort_by_count(counted);
    std::vector<WholeCount<std::uint32_t>> expected = {
        {4u, two_to_64 + 1}, {2u, two_to_64}, {6u, UINT64_MAX}, {3u, UINT64_MAX - 1}, {1u, 5}, {5u, 5}};
    EXPECT_EQ(whole_counts(counted), expected) << "ties stay in key order";
}

}  // namespace
}  // namespace netsift
