// Key counts: the table, then sorted runs and merged batches, against plain sums.
#include "address/key_counts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "tests/address/counted_records.h"

namespace netsift {
namespace {

// Enough keys to pass from the table to sorted runs and merge several batches, added
// one by one, with counts, and as pieces added up; the counts must be the plain sums.
template <class Bits>
void check_key_counts(std::uint64_t distinct, std::uint64_t occurrences, Bits (*key_of)(std::uint64_t)) {
    KeyCounts<Bits> whole;
    KeyCounts<Bits> first_part;
    KeyCounts<Bits> second_part;
    std::map<Bits, Count> reference;
    std::vector<Bits> ones;
    // Weighed keys, some weights near 2^31, so that an IPv4 count moves past 32 bits, and
    // a few of 2^64 - 1 and counts past 2^64, so that some move past 64 bits: in the
    // table, in the run, in a batch and in the sum of the parts.
    std::vector<Bits> weighed;
    std::vector<std::uint64_t> weights;
    std::uint64_t state = 1;
    for (std::uint64_t at = 0; at < occurrences; ++at) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        Bits key = key_of((state >> 33) % distinct);
        KeyCounts<Bits>& part = at < occurrences / 3 ? first_part : second_part;
        if (at % 13 == 0) {
            std::uint64_t weight = at % 5005 == 0 ? UINT64_MAX : at % 39 == 0 ? (std::uint64_t{1} << 31) + at : at % 1000;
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
            Count count = at % 970 == 0 ? (Count{3} << 64) + at : at % 5 + 2;
            whole.add(key, count);
            part.add(key, count);
            reference[key] += count;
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
    first_part.add(second_part);
    std::vector<testing::WholeCount<Bits>> expected;
    for (auto [key, count] : reference) {
        if (count != 0) expected.push_back({key, count});
    }
    for (KeyCounts<Bits>* counts : {&whole, &first_part}) {
        std::vector<testing::WholeCount<Bits>> got = testing::whole_counts(counts->take_sorted());
        ASSERT_EQ(got.size(), expected.size()) << (counts == &whole ? "whole" : "parts");
        auto differs = std::mismatch(got.begin(), got.end(), expected.begin());
        EXPECT_TRUE(differs.first == got.end())
            << (counts == &whole ? "whole" : "parts") << " at " << differs.first - got.begin() << ": count "
            << static_cast<std::uint64_t>(differs.first->count) << " high "
            << static_cast<std::uint64_t>(differs.first->count >> 64) << " for "
            << static_cast<std::uint64_t>(differs.second->count) << " high "
            << static_cast<std::uint64_t>(differs.second->count >> 64);
    }
    EXPECT_TRUE(whole.empty());
}

TEST(KeyCounts, SumsEachKeyThroughTheTableAndTheSortedRuns) {
    check_key_counts<std::uint32_t>(300000, 1600000, [](std::uint64_t n) { return static_cast<std::uint32_t>(n * 2654435761u); });
    check_key_counts<uint128>(200000, 700000, [](std::uint64_t n) { return make_uint128(n % 3, n * 40503u); });
    // Few keys stay in the table.
    check_key_counts<std::uint32_t>(100, 5000, [](std::uint64_t n) { return static_cast<std::uint32_t>(n); });
}

TEST(KeyCounts, OnesAndWeightsThatCarryARunsCountPastTheMark) {
    // Enough keys to be sorting; then counts just under the mark of a count kept beside
    // the run, and ones and weights that take them past it in a batch's merge.
    const Count two_to_64 = Count{1} << 64;
    struct Case {
        const char* fault;
        Count first;
        int ones;
        std::uint64_t weight;
        Count sum;
    };
    for (const Case& c : std::vector<Case>{
             {"two ones onto 2^64 - 2 wrapped to 0", UINT64_MAX - 1, 2, 0, two_to_64},
             {"one onto 2^64 - 2 reaches the mark", UINT64_MAX - 1, 1, 0, UINT64_MAX},
             {"a weight onto a count under the mark", UINT64_MAX - 5, 0, 9, two_to_64 + 3},
             {"a weight onto a moved count", two_to_64, 1, UINT64_MAX, 2 * two_to_64},
         }) {
        KeyCounts<std::uint32_t> counts;
        std::vector<std::uint32_t> keys;
        for (std::uint32_t key = 0; key < 70000; ++key) keys.push_back(key * 7u);
        counts.add_ones(keys.data(), keys.size());
        counts.add(7u, c.first - 1);
        for (int one = 0; one < c.ones; ++one) counts.add(7u, 1);
        const std::uint32_t weighed[] = {7u};
        const std::uint64_t weights[] = {c.weight};
        counts.add_weighted(weighed, weights, c.weight == 0 ? 0 : 1);
        CountedRecords<std::uint32_t> taken = counts.take_sorted();
        ASSERT_EQ(taken.records.size(), 70000u) << c.fault;
        EXPECT_TRUE(taken.count(taken.records[1]) == c.sum) << c.fault;
    }
}

}  // namespace
}  // namespace netsift
