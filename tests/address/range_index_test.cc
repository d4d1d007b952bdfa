// The IPv4 index against a plain binary search, at the edges of ranges and of /16 blocks.
#include "address/range_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "address/range_set.h"

namespace netsift {
namespace {

// Looks up addresses in an Ipv4Index and demands the very range that a binary search over a copy
// of the same ranges finds, or null from both. A builder turns random ranges of several shapes
// into a sorted set without overlaps, which both lookups rely on. The addresses tried crowd around
// the ends of ranges and of /16 blocks, with random ones added.
const Ipv4Range* plain_find(const std::vector<Ipv4Range>& ranges, std::uint32_t address) {
    // Finds the first range that starts past the address; the one before it is the only one that
    // can hold the address.
    auto after = std::upper_bound(ranges.begin(), ranges.end(), address,
                                  [](std::uint32_t value, const Ipv4Range& range) { return value < range.first; });
    if (after == ranges.begin() || address > (after - 1)->last) return nullptr;
    return &*(after - 1);
}

TEST(Ipv4Index, FindsWhatABinarySearchFinds) {
    std::mt19937 random(3);
    struct Shape {
        std::uint32_t spread;  // the mask of a range's first address
        std::uint32_t length;  // the most addresses past the first
        const char* fault;
    } shapes[] = {
        {0xffffffffu, 0, "single addresses over the space"},
        {0xffffffffu, 0x3ffff, "ranges across /16 edges"},
        {0x000fffffu, 0xff, "many ranges in few /16 blocks"},
        {0xffffffffu, 0x0fffffff, "long ranges swallowing whole blocks"},
    };
    for (const Shape& shape : shapes) {
        for (int count : {10, 5000}) {
            RangeSetBuilder builder;
            for (int i = 0; i < count; ++i) {
                std::uint32_t first = static_cast<std::uint32_t>(random()) & shape.spread;
                // A length of 0 is handled apart, since a remainder by zero is undefined.
                std::uint32_t length = shape.length == 0 ? 0 : static_cast<std::uint32_t>(random()) % shape.length;
                // Compared by subtraction, because first + length could wrap past the top and come
                // out small.
                std::uint32_t last = first > 0xffffffffu - length ? 0xffffffffu : first + length;
                builder.add({Family::ipv4, first, last});
            }
            builder.add({Family::ipv4, 0xffffff00u, 0xffffffffu});  // the top of the space
            RangeSet set = builder.build();
            std::vector<Ipv4Range> ranges(set.ipv4().begin(), set.ipv4().end());
            Ipv4Index<Ipv4Range> index(set.ipv4());
            std::vector<std::uint32_t> probes = {0, 0xffffffffu, 0xffffu, 0x10000u};
            for (const Ipv4Range& range : ranges) {
                for (std::uint32_t edge : {range.first, range.last}) {
                    probes.push_back(edge);
                    // For an edge of 0 this wraps to the top address, which is still a valid
                    // probe.
                    probes.push_back(edge - 1);
                    probes.push_back(edge + 1);
                    probes.push_back(edge & 0xffff0000u);
                    probes.push_back(edge | 0xffffu);
                }
            }
            // The mask keeps these probes near the ranges: 0x000fffff confines both to the lowest
            // 16 of the /16 blocks.
            for (int i = 0; i < 20000; ++i) probes.push_back(static_cast<std::uint32_t>(random()) & shape.spread);
            for (std::uint32_t probe : probes) {
                // Pointers are compared, so the position found in the copy is carried over to the
                // set's own ranges, which the index was built on.
                ASSERT_EQ(index.find(probe), plain_find(ranges, probe) == nullptr ? nullptr : &set.ipv4()[
                              static_cast<std::size_t>(plain_find(ranges, probe) - ranges.data())])
                    << shape.fault << ", " << count << " ranges, address " << probe;
            }
        }
    }
}

}  // namespace
}  // namespace netsift
