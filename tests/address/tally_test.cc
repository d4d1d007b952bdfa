// Counting by network: each address for its network, and the distinct addresses of each.
#include "address/tally.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace netsift {
namespace {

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

}  // namespace
}  // namespace netsift
