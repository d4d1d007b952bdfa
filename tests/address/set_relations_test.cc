// Shared and joint counts against a bit-per-address model at both ends of the space, the
// overlapping pairs against every pair tried, and the order of pairs.
#include "address/set_relations.h"

#include <gtest/gtest.h>

#include <bitset>
#include <random>

namespace netsift {
namespace {

using V4 = std::vector<Ipv4Range>;
// The last IPv4 address. A window starting at top4 - 63 has this as its 64th address, so the tests
// reach the point where adding one more would wrap to 0.
constexpr std::uint32_t top4 = 0xffffffffu;

TEST(SetCounts, AgreeWithBitsAtBothEndsOfTheSpace) {
    std::mt19937 random(7);
    auto pick = [&](std::uint32_t below) { return static_cast<std::uint32_t>(random() % below); };
    for (std::uint32_t base : {0u, top4 - 63}) {
        for (int round = 0; round < 400; ++round) {
            auto list = [&] {
                RangeSetBuilder builder;
                // Draws 0 to 5 ranges, so empty sets are compared too, and ranges may overlap or
                // touch before the builder merges them.
                for (std::uint32_t n = pick(6); n > 0; --n) {
                    std::uint32_t first = base + pick(64);
                    // The inner min keeps first plus the length from wrapping past top4, the outer
                    // one keeps the range inside the 64 addresses the bits stand for. With base 0,
                    // first 60 and length 11, last is 63 and not 71; with first at top4 - 3 the
                    // length is cut to 3.
                    std::uint32_t last = std::min(base + 63, first + std::min(pick(12), top4 - first));
                    builder.add({Family::ipv4, first, last});
                }
                return builder.build();
            };
            RangeSet a_set = list(), b_set = list();
            std::span<const Ipv4Range> a = a_set.ipv4(), b = b_set.ipv4();
            std::bitset<64> a_bits, b_bits;
            // The counter is 64 bits wide because r.last can be top4: a 32-bit one would wrap to 0
            // and the loop would not end. Bit 0 stands for base.
            for (const Ipv4Range& r : a) for (std::uint64_t x = r.first; x <= r.last; ++x) a_bits.set(x - base);
            for (const Ipv4Range& r : b) for (std::uint64_t x = r.first; x <= r.last; ++x) b_bits.set(x - base);
            EXPECT_EQ(count_common(a, b), (AddressCount{0, (a_bits & b_bits).count()}));
            EXPECT_EQ(count_union(a, b), (AddressCount{0, (a_bits | b_bits).count()}));
        }
    }
}

TEST(SetCounts, TheWholeIpv6Space) {
    const std::vector<Ipv6Range> all = {{0, ~uint128{0}}};
    const std::vector<Ipv6Range> low = {{0, 5}};
    EXPECT_EQ(count_union<uint128>(all, low), (AddressCount{1, 0})) << "2^128 needs the 129th bit";
    EXPECT_EQ(count_common<uint128>(all, low), (AddressCount{0, 6}));
    EXPECT_EQ(count_union<uint128>({}, {}), AddressCount{});
}

TEST(Overlaps, EveryPairThatSharesAnAddressOnce) {
    std::mt19937 random(11);
    auto pick = [&](std::uint32_t below) { return static_cast<std::uint32_t>(random() % below); };
    for (int round = 0; round < 300; ++round) {
        V4 entries;
        for (std::uint32_t n = pick(12); n > 0; --n) {
            std::uint32_t first = pick(40);
            entries.push_back({first, first + pick(8)});
        }
        if (round % 10 == 0) entries.push_back({0, top4});  // the edge where last + 1 wraps
        // Window after window of first entries, of random widths, each window's pairs sorted.
        std::vector<std::uint32_t> by_first = order_by_first<std::uint32_t>(entries);
        std::vector<EntryPair> found;
        // Each window takes 1 to 5 entries and starts where the one before ended, so the windows
        // cover all entries without a gap and the loop always moves on.
        for (std::uint32_t from = 0, to = 0; from < entries.size(); from = to) {
            to = std::min<std::uint32_t>(static_cast<std::uint32_t>(entries.size()), from + 1 + pick(5));
            std::size_t window_start = found.size();
            EXPECT_TRUE(for_each_overlap_from<std::uint32_t>(entries, by_first, from, to, [&](std::uint32_t a, std::uint32_t b) {
                found.push_back({a, b});
                return true;
            }));
            // Only this window's pairs are sorted. The final comparison therefore still fails if a
            // pair turns up in a window other than the one holding its lower entry.
            std::sort(found.begin() + static_cast<std::ptrdiff_t>(window_start), found.end(),
                      [](EntryPair x, EntryPair y) { return x.first != y.first ? x.first < y.first : x.second < y.second; });
        }
        std::vector<EntryPair> expected;
        for (std::uint32_t a = 0; a < entries.size(); ++a) {
            for (std::uint32_t b = a + 1; b < entries.size(); ++b) {
                // Both ends belong to a range, hence <= on both sides: 3-5 and 5-9 share address
                // 5. Starting b at a + 1 gives each pair once, lower entry first, in the order the
                // sorted windows must add up to.
                if (entries[a].first <= entries[b].last && entries[b].first <= entries[a].last) expected.push_back({a, b});
            }
        }
        EXPECT_EQ(found, expected) << "round " << round;
    }
}

}  // namespace
}  // namespace netsift
