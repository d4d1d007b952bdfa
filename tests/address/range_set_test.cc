// Range sets: the edges of each operation by table, and every operation against a
// plain bit-per-address model on a small corner of the space, at its bottom and its top;
// the narrowest entry over each address against a plain search of every entry.
#include "address/range_set.h"
#include "address/narrowest_entry.h"
#include "address/radix_sort.h"
#include "address/range_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <optional>
#include <random>
#include <utility>

namespace netsift {
namespace {

using V4 = std::vector<Ipv4Range>;
using V6 = std::vector<Ipv6Range>;
// Checks the range lists twice over: tables pin the edge cases of each operation, and random lists
// are compared with slower, simpler computations. Ranges include both their first and last
// address, so the top of the space is the delicate spot, where adding one to the last address
// wraps to zero. The random model test normalizes its lists before it subtracts, intersects,
// counts, searches or splits them into blocks, and checks that the results are normalized too. The
// seeds are fixed, so a failure comes back on the next run.
constexpr std::uint32_t top4 = 0xffffffffu;
// C++ has no 128-bit integer literal, so the top address is made by inverting zero.
constexpr uint128 top6 = ~uint128{0};

// The set of the ranges, each given as one range of its family.
RangeSet set_of(const V4& ipv4, const V6& ipv6 = {}) {
    RangeSetBuilder builder;
    for (const Ipv4Range& range : ipv4) builder.add({Family::ipv4, range.first, range.last});
    for (const Ipv6Range& range : ipv6) builder.add({Family::ipv6, range.first, range.last});
    return builder.build();
}

V4 ipv4_of(const RangeSet& set) { return {set.ipv4().begin(), set.ipv4().end()}; }
V6 ipv6_of(const RangeSet& set) { return {set.ipv6().begin(), set.ipv6().end()}; }

V4 normalized(const V4& ranges) { return ipv4_of(set_of(ranges)); }

TEST(RangeSetBuilder, JoinsOverlappingAndTouchingKeepsGaps) {
    struct Case {
        V4 given;
        V4 expected;
        const char* fault;
    } cases[] = {
        {{}, {}, "an empty list stays empty"},
        {{{5, 9}, {1, 3}}, {{1, 3}, {5, 9}}, "a gap of one address keeps both"},
        {{{5, 9}, {1, 4}}, {{1, 9}}, "touching ranges join"},
        {{{1, 9}, {2, 3}, {9, 9}}, {{1, 9}}, "ranges inside are swallowed"},
        {{{3, 3}, {3, 3}}, {{3, 3}}, "duplicates"},
        {{{top4, top4}, {0, 0}}, {{0, 0}, {top4, top4}}, "both ends of the space"},
        {{{10, top4}, {top4 - 1, top4}, {20, 30}}, {{10, top4}}, "a range to the top swallows the rest"},
        {{{0, top4}, {5, 6}}, {{0, top4}}, "the whole space"},
    };
    for (const Case& c : cases) EXPECT_EQ(normalized(c.given), c.expected) << c.fault;
}

TEST(RangeSetBuilder, TopOfIpv6) {
    EXPECT_EQ(ipv6_of(set_of({}, V6{{top6, top6}, {0, top6 - 1}})), (V6{{0, top6}}));
}

// Long lists are sorted by buckets first: spread, clustered near the top, or all alike,
// the result must be what a plain sort and join gives.
template <class Bits>
std::vector<Range<Bits>> sorted_and_joined(std::vector<Range<Bits>> ranges) {
    // Ranges with equal first addresses may land in either order; the join below takes the larger
    // last address, so the order does not matter.
    std::sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Range<Bits>> joined;
    for (const Range<Bits>& range : ranges) {
        // The test for the top comes first because last + 1 wraps to 0 there. Once a joined range
        // reaches the top, each later range starts inside it and is swallowed.
        if (!joined.empty() && (joined.back().last == static_cast<Bits>(~Bits{0}) ||
                                range.first <= joined.back().last + 1)) {
            // The later range may end earlier: after {1, 9}, the range {2, 3} must not shorten the
            // result to 3.
            joined.back().last = std::max(joined.back().last, range.last);
        } else {
            joined.push_back(range);
        }
    }
    return joined;
}

TEST(RangeSetBuilder, LongListsAgreeWithAPlainSort) {
    std::mt19937_64 random(7);
    for (int shape = 0; shape < 4; ++shape) {
        V4 ipv4;
        V6 ipv6;
        for (int i = 0; i < 100000; ++i) {
            std::uint32_t first = static_cast<std::uint32_t>(random());
            if (shape == 1) first = top4 - (first & 0xfffff);  // clustered at the top
            if (shape == 2) first = 0x0a000000 | (first & 0xff);  // few distinct values
            if (shape == 3) first = i == 0 ? 0 : (0x0a000000 | (first & 0xffff));  // one outlier
            std::uint32_t length = static_cast<std::uint32_t>(random() & 0x3f);
            ipv4.push_back({first, first > top4 - length ? top4 : first + length});
            uint128 wide = make_uint128(random(), random());
            if (shape == 1) wide = top6 - (wide & 0xfffff);
            if (shape == 2) wide = make_uint128(0x20010db800000000, low_half(wide) & 0xff);
            if (shape == 3) wide = i == 0 ? 0 : make_uint128(0x20010db800000000, low_half(wide) & 0xffff);
            ipv6.push_back({wide, wide > top6 - length ? top6 : wide + length});
        }
        RangeSet set = set_of(ipv4, ipv6);
        EXPECT_EQ(ipv4_of(set), sorted_and_joined(ipv4)) << "shape " << shape;
        EXPECT_EQ(ipv6_of(set), sorted_and_joined(ipv6)) << "shape " << shape;
    }
}

// The radix sort against a plain sort: sizes on both sides of where it starts and where a
// bucket is sorted plainly; keys that differ in a number of bits that takes one, two or
// three passes below the top digit, or across the halves of an IPv6 key.
template <class Bits>
void expect_sorted_by_first(std::vector<Range<Bits>> ranges, const char* shape, std::size_t size) {
    std::vector<Range<Bits>> expected = ranges;
    auto by_both = [](const Range<Bits>& a, const Range<Bits>& b) {
        return a.first != b.first ? a.first < b.first : a.last < b.last;
    };
    std::sort(expected.begin(), expected.end(), by_both);
    // The same ranges in parts, an empty one among them, with the tasks run backwards as
    // threads might run them in any order.
    std::vector<std::vector<Range<Bits>>> parts(4);
    for (std::size_t index = 0; index < ranges.size(); ++index) parts[index * 7 % 3 == 0 ? 0 : index % 2 + 2].push_back(ranges[index]);
    auto backwards = [](std::size_t count, const std::function<void(std::size_t)>& task) {
        for (std::size_t index = count; index-- > 0;) task(index);
    };
    std::vector<Range<Bits>> from_parts = radix::sort_parts_by_first(parts, backwards);
    std::sort(from_parts.begin(), from_parts.end(), by_both);
    EXPECT_EQ(from_parts, expected) << shape << " " << size << " in parts";
    radix::sort_by_first(ranges);
    ASSERT_TRUE(std::is_sorted(ranges.begin(), ranges.end(),
                               [](const Range<Bits>& a, const Range<Bits>& b) { return a.first < b.first; }))
        << shape << " " << size;
    // Ranges with one first address may come in any order.
    std::sort(ranges.begin(), ranges.end(), by_both);
    EXPECT_EQ(ranges, expected) << shape << " " << size;
}

TEST(RadixSort, AgreesWithAPlainSort) {
    std::mt19937_64 random(11);
    struct Shape {
        int bits;      // the low bits that vary
        uint128 base;  // what every key shares above them
        const char* name;
    } shapes[] = {
        {32, 0, "the whole IPv4 space"},
        {12, 0x0a000000, "one digit below the top one"},
        {22, 0x0a000000, "two digits below the top one"},
        {40, 0, "three digits below the top one"},
        {3, 0xffffff00, "a few values near the top"},
        {70, make_uint128(0x20010db800000000, 0), "across the halves of an IPv6 key"},
        {128, 0, "the whole IPv6 space"},
    };
    for (const Shape& shape : shapes) {
        for (std::size_t size : {std::size_t{255}, std::size_t{256}, std::size_t{3000}, std::size_t{200000}}) {
            uint128 mask = shape.bits >= 128 ? ~uint128{0} : (uint128{1} << shape.bits) - 1;
            V6 ipv6;
            V4 ipv4;
            for (std::size_t i = 0; i < size; ++i) {
                uint128 first = shape.base | (make_uint128(random(), random()) & mask);
                uint128 length = random() & 7;
                ipv6.push_back({first, first > top6 - length ? top6 : first + length});
                if (shape.bits <= 32) {
                    auto first4 = static_cast<std::uint32_t>(first);
                    ipv4.push_back({first4, first4 > top4 - 7 ? top4 : first4 + 7});
                }
            }
            expect_sorted_by_first(ipv6, shape.name, size);
            if (!ipv4.empty()) expect_sorted_by_first(ipv4, shape.name, size);
        }
    }
}

// Ranges already in order are kept as they stand; one out of place, inside a chunk of the
// sort's steps or across two, and parts each in order but not after one another, are sorted.
TEST(RadixSort, KeepsRangesInOrderAndSortsAnyOutOfPlace) {
    for (std::size_t size : {std::size_t{3000}, std::size_t{200000}}) {
        V4 in_order;
        for (std::size_t i = 0; i < size; ++i) {
            auto first = static_cast<std::uint32_t>(3 * i);
            in_order.push_back({first, first + 1});
        }
        expect_sorted_by_first(in_order, "in order", size);
        for (std::size_t place : {std::size_t{1}, std::min(std::size_t{1} << 16, size / 2), size - 1}) {
            V4 swapped = in_order;
            std::swap(swapped[place - 1], swapped[place]);
            expect_sorted_by_first(swapped, "two swapped", place);
        }
        std::vector<V4> parts(2);
        for (std::size_t i = 0; i < size; ++i) parts[i % 2].push_back(in_order[i]);
        V4 sorted = radix::sort_parts_by_first(parts);
        EXPECT_EQ(sorted, in_order) << "parts each in order " << size;
    }
}

// The narrowest entry over an address, the one given first on a tie, by a look at every
// entry; none when no entry holds it.
template <class Bits>
std::optional<std::uint32_t> plain_narrowest(const std::vector<Range<Bits>>& entries, Bits address) {
    std::optional<std::uint32_t> found;
    for (std::uint32_t index = 0; index < entries.size(); ++index) {
        const Range<Bits>& entry = entries[index];
        if (address < entry.first || address > entry.last) continue;
        if (!found || entry.last - entry.first < entries[*found].last - entries[*found].first) found = index;
    }
    return found;
}

// Lists below and above where the sort stops being a plain one, crowded into a small
// corner so that entries nest, share first addresses and tie on width; each address at
// and next to an entry's ends is looked up in the pieces, with the sort's tasks run
// backwards as threads might run them.
template <class Bits>
void expect_narrowest_pieces_agree(Bits base, std::mt19937_64& random) {
    auto backwards = [](std::size_t count, const std::function<void(std::size_t)>& task) {
        for (std::size_t index = count; index-- > 0;) task(index);
    };
    for (std::size_t size : {std::size_t{5}, std::size_t{300}, std::size_t{3000}}) {
        std::vector<Range<Bits>> entries;
        for (std::size_t index = 0; index < size; ++index) {
            Bits first = static_cast<Bits>(base + random() % 4096);
            entries.push_back({first, static_cast<Bits>(first + random() % (random() % 2 == 0 ? 4 : 600))});
        }
        std::vector<LabelledPiece<Bits>> pieces = narrowest_pieces(entries, backwards);
        for (const Range<Bits>& entry : entries) {
            Bits before = static_cast<Bits>(entry.first - 1);
            Bits after = static_cast<Bits>(entry.last + 1);
            for (Bits address : {before, entry.first, entry.last, after}) {
                const LabelledPiece<Bits>* piece = find_holder(std::span<const LabelledPiece<Bits>>(pieces), address);
                std::optional<std::uint32_t> found;
                if (piece != nullptr) found = piece->entry;
                ASSERT_EQ(found, plain_narrowest(entries, address)) << size << " entries";
            }
        }
    }
}

TEST(NarrowestPieces, AgreeWithAPlainSearchOfEveryEntry) {
    std::mt19937_64 random(5);
    expect_narrowest_pieces_agree<std::uint32_t>(0x0a000000, random);
    expect_narrowest_pieces_agree<uint128>(make_uint128(0x20010db800000000, 0), random);
}

// A builder once kept every range added until build(): a million copies took a million.
TEST(RangeSetBuilder, HoldsAboutTheDistinctRangesNotEveryOneAdded) {
    RangeSetBuilder joined;
    for (std::uint32_t i = 0; i < 1000000; ++i) {
        joined.add({Family::ipv4, 0x0a000000u + (i % 1000) * 2, 0x0a000000u + (i % 1000) * 2});
        ASSERT_LE(joined.size(Family::ipv4), std::size_t{1} << 17) << i;
    }
    EXPECT_EQ(joined.build().ipv4().size(), 1000u);
    // Parts filled apart, as threads fill them, are joined as they come too.
    RangeSetBuilder from_parts;
    for (std::uint32_t piece = 0; piece < 100; ++piece) {
        RangeSetBuilder part;
        for (std::uint32_t i = 0; i < 10000; ++i) {
            part.add({Family::ipv4, 0x0a000000u + (i % 1000) * 2, 0x0a000000u + (i % 1000) * 2});
        }
        from_parts.add_all(part);
        ASSERT_LE(from_parts.size(Family::ipv4), std::size_t{1} << 17) << piece;
    }
    EXPECT_EQ(from_parts.build().ipv4().size(), 1000u);
}

// Builders filled apart, one a piece of the input, each finished on its own: pieces of a
// table in order (joined where they stand), the same pieces taken in another order, and
// pieces whose ranges came in no order, all make the set of every range added at once.
TEST(RangeSetBuilder, PartsFinishedApartMakeTheSetOfAll) {
    std::mt19937_64 random(3);
    V4 table;
    std::uint32_t next = 0x01000000;
    for (int row = 0; row < 50000; ++row) {
        if (random() % 20 == 0) next += static_cast<std::uint32_t>(random() % 4096);  // a gap
        std::uint32_t size = static_cast<std::uint32_t>(random() % 300) + 1;
        table.push_back({next, next + size - 1});
        next += size;
    }
    V4 shuffled = table;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    const V4 expected = normalized(table);
    struct Shape {
        const V4& ranges;
        bool pieces_backwards;
        const char* name;
    } shapes[] = {{table, false, "a table in order"}, {table, true, "its pieces backwards"}, {shuffled, false, "no order"}};
    for (const Shape& shape : shapes) {
        RangeSetBuilder whole;
        std::vector<RangeSetBuilder> pieces(13);
        for (std::size_t index = 0; index < shape.ranges.size(); ++index) {
            const Ipv4Range& range = shape.ranges[index];
            pieces[index * pieces.size() / shape.ranges.size()].add({Family::ipv4, range.first, range.last});
        }
        if (shape.pieces_backwards) std::reverse(pieces.begin(), pieces.end());
        for (RangeSetBuilder& piece : pieces) {
            piece.finish_part();
            whole.add_all(piece);
        }
        EXPECT_EQ(ipv4_of(whole.build()), expected) << shape.name;
    }
}

TEST(Subtract, Edges) {
    struct Case {
        V4 from;
        V4 taken;
        V4 expected;
        const char* fault;
    } cases[] = {
        {{{0, top4}}, {{0, top4}}, {}, "everything less everything"},
        {{{0, top4}}, {{5, 5}}, {{0, 4}, {6, top4}}, "a hole in the middle"},
        {{{0, top4}}, {{0, 0}, {top4, top4}}, {{1, top4 - 1}}, "both ends"},
        {{{10, 20}, {30, 40}}, {{15, 35}}, {{10, 14}, {36, 40}}, "one hole across two pieces"},
        {{{10, 20}}, {{1, 2}, {12, 12}, {14, 14}, {50, 60}}, {{10, 11}, {13, 13}, {15, 20}}, "several holes"},
        {{{10, 20}}, {}, {{10, 20}}, "nothing taken"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ipv4_of(subtract(set_of(c.from), set_of(c.taken))), c.expected) << c.fault;
    }
}

TEST(Intersect, Edges) {
    EXPECT_EQ(ipv4_of(intersect(set_of({{0, top4}}), set_of({{top4, top4}}))), (V4{{top4, top4}}));
    EXPECT_EQ(ipv4_of(intersect(set_of({{0, 9}, {20, 29}}), set_of({{5, 24}}))), (V4{{5, 9}, {20, 24}}));
    EXPECT_EQ(ipv4_of(intersect(set_of({{0, 9}}), set_of({{10, 19}}))), V4{});
}

// Each operation keeps each family to itself.
TEST(RangeSet, SubtractAndIntersectEachFamilyApart) {
    RangeSet a = set_of({{0, 9}}, {{0, 9}});
    RangeSet b = set_of({{5, 20}});
    EXPECT_EQ(ipv4_of(subtract(a, b)), (V4{{0, 4}}));
    EXPECT_EQ(ipv6_of(subtract(a, b)), (V6{{0, 9}}));
    EXPECT_EQ(ipv4_of(intersect(a, b)), (V4{{5, 9}}));
    EXPECT_EQ(ipv6_of(intersect(a, b)), V6{});
    EXPECT_TRUE(a.contains(Address::ipv6(9)));
    EXPECT_FALSE(b.contains(Address::ipv6(9)));
}

// Records the blocks in the order the callback receives them, so the tests check order as well as
// content. The width is the number of address bits, which lets 32-bit ranges go through the same
// helper.
std::vector<std::pair<uint128, int>> blocks_of(Ipv6Range range, int width) {
    std::vector<std::pair<uint128, int>> blocks;
    for_each_block(range, width, [&](uint128 first, int prefix) { blocks.emplace_back(first, prefix); });
    return blocks;
}

TEST(Blocks, EdgesOfTheSpace) {
    using Blocks = std::vector<std::pair<uint128, int>>;
    EXPECT_EQ(blocks_of({0, top6}, 128), (Blocks{{0, 0}}));
    EXPECT_EQ(blocks_of({0, 0xffffffffu}, 32), (Blocks{{0, 0}}));
    EXPECT_EQ(blocks_of({top6, top6}, 128), (Blocks{{top6, 128}}));
    // From 1 to the top the blocks double in size, 1, 2, 4 and so on up to 2^127 addresses, which
    // makes 128 blocks; the last is the upper half of the space, a /1.
    EXPECT_EQ(blocks_of({1, top6}, 128).size(), 128u);
    EXPECT_EQ(blocks_of({1, top6}, 128).back(), (std::pair<uint128, int>{uint128{1} << 127, 1}));
    EXPECT_EQ(blocks_of({0, top6 - 1}, 128).back(), (std::pair<uint128, int>{top6 - 1, 128}));
    // 10.0.0.1-10.0.0.6 is .1/32 .2/31 .4/31 .6/32
    EXPECT_EQ(blocks_of({0x0a000001, 0x0a000006}, 32),
              (Blocks{{0x0a000001, 32}, {0x0a000002, 31}, {0x0a000004, 31}, {0x0a000006, 32}}));
}

TEST(SingleBlock, OneCidrOrNothing) {
    struct Case {
        AddressRange range;
        std::optional<Network> block;
        const char* fault;
    } cases[] = {
        {{Family::ipv4, 0x0a000000, 0x0a0000ff}, Network{Address::ipv4(0x0a000000), 24}, "an aligned block"},
        {{Family::ipv4, 0x0a000001, 0x0a000001}, Network{Address::ipv4(0x0a000001), 32}, "one address"},
        {{Family::ipv4, 0x0a000001, 0x0a000002}, std::nullopt, "two addresses across a boundary"},
        {{Family::ipv4, 0x0a000000, 0x0a000002}, std::nullopt, "not a power of two"},
        {{Family::ipv4, 0, top4}, Network{Address::ipv4(0), 0}, "all of IPv4"},
        {{Family::ipv6, 0, top6}, Network{Address::ipv6(0), 0}, "all of IPv6, a span of 128 bits"},
        {{Family::ipv6, top6, top6}, Network{Address::ipv6(top6), 128}, "the top address"},
    };
    for (const Case& c : cases) EXPECT_EQ(single_block(c.range), c.block) << c.fault;
}

TEST(Counts, UpToTheWholeSpace) {
    EXPECT_EQ(set_of({}, {{0, top6}}).count(Family::ipv6), (AddressCount{1, 0}));
    EXPECT_EQ(set_of({}, {{0, 0}, {2, top6}}).count(Family::ipv6), (AddressCount{0, top6}));
    EXPECT_EQ(set_of({{0, top4}}).count(Family::ipv4), (AddressCount{0, uint128{1} << 32}));
    EXPECT_EQ(set_of({{0, top4}}).count(Family::ipv6), (AddressCount{0, 0}));
}

// A corner of 64 addresses at the bottom or the top of the IPv4 space, one bit each.
class Corner {
public:
    // The base must leave 63 addresses above it, or address() would wrap for the higher offsets.
    explicit Corner(std::uint32_t base) : base_(base) {}
    std::uint32_t address(unsigned offset) const { return base_ + offset; }
    std::bitset<64> bits_of(const V4& ranges) const {
        std::bitset<64> bits;
        for (const Ipv4Range& range : ranges) {
            // The counter is 64 bits wide because a 32-bit one would wrap to 0 after top4 and
            // never end the loop. Addresses outside the corner would make the bitset throw.
            for (std::uint64_t a = range.first; a <= range.last; ++a) bits.set(static_cast<std::size_t>(a - base_));
        }
        return bits;
    }
    // Gives zero to five ranges, unsorted and free to overlap, touch or repeat, which is the raw
    // material normalize has to cope with. Each has its first address no higher than its last.
    V4 random_ranges(std::mt19937& random) const {
        V4 ranges(random() % 6);
        for (Ipv4Range& range : ranges) {
            unsigned a = random() % 64, b = random() % 64;
            range = {address(std::min(a, b)), address(std::max(a, b))};
        }
        return ranges;
    }

private:
    std::uint32_t base_;
};

bool is_normalized(const V4& ranges) {
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (ranges[i].first > ranges[i].last) return false;
        // Adds in 64 bits, so after a range ending at top4 the limit is 2^32 and whatever follows
        // is refused. Touching ranges are refused too: {1, 3} then {4, 9} gives 4 <= 4, while {5,
        // 9} passes.
        if (i > 0 && ranges[i].first <= std::uint64_t{ranges[i - 1].last} + 1) return false;
    }
    return true;
}

TEST(RangeSetModel, EveryOperationAgreesWithBitsAtBothEndsOfTheSpace) {
    std::mt19937 random(7);
    for (std::uint32_t base : {0u, top4 - 63}) {
        Corner corner(base);
        for (int round = 0; round < 3000; ++round) {
            V4 a = corner.random_ranges(random), b = corner.random_ranges(random);
            std::bitset<64> a_bits = corner.bits_of(a), b_bits = corner.bits_of(b);
            RangeSet a_set = set_of(a), b_set = set_of(b);
            a = ipv4_of(a_set);
            ASSERT_TRUE(is_normalized(a));
            ASSERT_EQ(corner.bits_of(a), a_bits);
            V4 difference = ipv4_of(subtract(a_set, b_set)), common = ipv4_of(intersect(a_set, b_set));
            ASSERT_TRUE(is_normalized(difference));
            ASSERT_TRUE(is_normalized(common));
            ASSERT_EQ(corner.bits_of(difference), a_bits & ~b_bits);
            ASSERT_EQ(corner.bits_of(common), a_bits & b_bits);
            ASSERT_EQ(a_set.count(Family::ipv4), (AddressCount{0, a_bits.count()}));
            for (unsigned offset = 0; offset < 64; ++offset) {
                ASSERT_EQ(a_set.contains(Address::ipv4(corner.address(offset))), a_bits[offset]);
            }
            // Blocks: aligned, adjacent, exactly the range, and no two neighbours that join;
            // a range is a single block exactly when it is cut into one.
            for (const Ipv4Range& range : a) {
                int blocks = 0;
                for_each_block(range, 32, [&](std::uint32_t, int) { ++blocks; });
                ASSERT_EQ(single_block({Family::ipv4, range.first, range.last}).has_value(), blocks == 1);
                std::uint64_t next = range.first;
                int previous_prefix = -1;
                std::uint64_t previous_first = 0;
                for_each_block(range, 32, [&](std::uint32_t first, int prefix) {
                    std::uint64_t size = std::uint64_t{1} << (32 - prefix);
                    ASSERT_EQ(first, next);
                    ASSERT_EQ(first % size, 0u);
                    bool joinable = previous_prefix == prefix && previous_first % (2 * size) == 0;
                    ASSERT_FALSE(joinable) << "two halves of one block left apart";
                    previous_prefix = prefix;
                    previous_first = first;
                    next = first + size;
                });
                ASSERT_EQ(next, std::uint64_t{range.last} + 1);
            }
        }
    }
}

}  // namespace
}  // namespace netsift
