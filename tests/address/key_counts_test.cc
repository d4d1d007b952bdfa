// Key counts: the table, then sorted runs and merged batches, against plain sums.
#include "address/key_counts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

namespace netsift {
namespace {

// Enough keys to pass from the table to sorted runs and merge several batches, added
// one by one, with counts, and as pieces added up; the counts must be the plain sums.
template <class Bits>
void check_key_counts(std::uint64_t distinct, std::uint64_t occurrences, Bits (*key_of)(std::uint64_t)) {
    KeyCounts<Bits> whole;
    KeyCounts<Bits> first_part;
    KeyCounts<Bits> second_part;
    std::map<Bits, std::uint64_t> reference;
    std::vector<Bits> ones;
    // Weighed keys, some weights near 2^31, so that an IPv4 count moves past 32 bits.
    std::vector<Bits> weighed;
    std::vector<std::uint64_t> weights;
    std::uint64_t state = 1;
    for (std::uint64_t at = 0; at < occurrences; ++at) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        Bits key = key_of((state >> 33) % distinct);
        KeyCounts<Bits>& part = at < occurrences / 3 ? first_part : second_part;
        if (at % 13 == 0) {
            std::uint64_t weight = at % 39 == 0 ? (std::uint64_t{1} << 31) + at : at % 1000;
            weighed.push_back(key);
            weights.push_back(weight);
            reference[key] += weight;
            if (weighed.size() == 100) {
                whole.add_weighted(weighed.data(), weights.data(), weighed.size());
                part.add_weighted(weighed.data(), weights.data(), weighed.size());
                weighed.clear();
                weights.clear();
            }
        } else if (at % 97 == 0) {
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
    whole.add_weighted(weighed.data(), weights.data(), weighed.size());
    second_part.add_weighted(weighed.data(), weights.data(), weighed.size());
    ASSERT_TRUE(first_part.add(second_part));
    std::vector<Counted<Bits>> expected;
    for (auto [key, count] : reference) {
        if (count != 0) expected.push_back({key, count});
    }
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

}  // namespace
}  // namespace netsift
