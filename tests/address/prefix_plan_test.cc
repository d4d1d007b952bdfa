// Prefix plans: the lengths each option leaves, the blocks a plan writes, the trade of
// entries for lengths, and every plan against a bit-per-address model of a small space.
#include "address/prefix_plan.h"

#include <gtest/gtest.h>

#include <bitset>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "address/text.h"

namespace netsift {
namespace {

// Checks prefix plans by writing ranges out as blocks and comparing them with literal text, with a
// model of one bit per address, or with the cursor that yields the same blocks one at a time. A
// plan is narrowed first by disallow_below and keep_only, then reduce_lengths may drop more
// lengths at the price of extra entries, judged by block counts per length. The reduction is held
// against hand-worked cases and against a search of every subset of lengths. The random tests use
// fixed seeds, so a reported round can be run again.
std::string text_of(std::uint32_t first, int prefix) {
    char buffer[network_text_capacity];
    char* end = write_network(buffer, {Address::ipv4(first), prefix});
    // The string is built from the two pointers because write_network reports where the text ends;
    // nothing here relies on a terminating zero.
    return std::string(buffer, end);
}

std::string text_of(uint128 first, int prefix) {
    char buffer[network_text_capacity];
    char* end = write_network(buffer, {Address::ipv6(first), prefix});
    return std::string(buffer, end);
}

// The text_of overload is picked by the type of Bits, so one helper serves both families.
template <class Bits>
std::string planned(Range<Bits> range, const PrefixPlan& plan) {
    std::string blocks;
    for_each_planned_block(range, plan, [&](Bits first, int prefix) {
        if (!blocks.empty()) blocks += ' ';
        blocks += text_of(first, prefix);
        // True asks for the next block; false would end the walk early, as EmitCanStop does.
        return true;
    });
    return blocks;
}

// An empty list means no list at all, so keep_only is skipped. With both a bound and a list the
// two restrictions add up: a bound of 16 and the list 8, 24 leave 24 and the full length 32.
PrefixPlan ipv4_plan(int shortest, std::vector<int> only = {}) {
    PrefixPlan plan(Family::ipv4);
    plan.disallow_below(shortest);
    if (!only.empty()) plan.keep_only(only);
    return plan;
}

std::string allowed_lengths(const PrefixPlan& plan) {
    std::string lengths;
    for (int length = 0; length <= plan.width(); ++length) {
        if (!plan.allows(length)) continue;
        if (!lengths.empty()) lengths += ',';
        lengths += std::to_string(length);
    }
    return lengths;
}

TEST(PrefixPlan, TheLengthsEachOptionLeaves) {
    struct Case {
        PrefixPlan plan;
        std::string allowed;
        const char* fault;
    } cases[] = {
        {ipv4_plan(30), "30,31,32", "the bound itself is allowed"},
        {ipv4_plan(33), "32", "a bound past the width keeps the full length"},
        {ipv4_plan(0, {8, 24}), "8,24,32", "the full length joins the list"},
        {ipv4_plan(16, {8, 24}), "24,32", "a bound and a list: lengths in both"},
        {ipv4_plan(0, {32}), "32", "only the full length"},
    };
    for (const Case& c : cases) EXPECT_EQ(allowed_lengths(c.plan), c.allowed) << c.fault;

    PrefixPlan six(Family::ipv6);
    six.disallow_below(48);
    std::vector<int> lengths = {48, 64};
    six.keep_only(lengths);
    EXPECT_EQ(allowed_lengths(six), "48,64,128");
    // A block is written at the shortest allowed length that is not shorter than its own, since a
    // block can be cut into smaller ones but not widened. With 48, 64 and 128 allowed, a /0
    // becomes /48s, a /49 becomes /64s and a /65 becomes /128s.
    EXPECT_EQ(six.written_as(0), 48);
    EXPECT_EQ(six.written_as(49), 64);
    EXPECT_EQ(six.written_as(65), 128);
}

TEST(PrefixPlan, TheBlocksAPlanWrites) {
    struct Case {
        Ipv4Range range;
        PrefixPlan plan;
        std::string blocks;
        const char* fault;
    } cases[] = {
        {{0x0a000000, 0x0a0001ff}, PrefixPlan(Family::ipv4), "10.0.0.0/23", "every length: the shortest list"},
        {{0x0a000000, 0x0a0001ff}, ipv4_plan(24), "10.0.0.0/24 10.0.1.0/24", "a short block cut at the bound"},
        {{0x0a000000, 0x0a0001ff}, ipv4_plan(0, {22, 25}), "10.0.0.0/25 10.0.0.128/25 10.0.1.0/25 10.0.1.128/25",
         "the next allowed length, not the bound of the list"},
        {{0x0a000001, 0x0a000006}, ipv4_plan(0, {31}),
         "10.0.0.1/32 10.0.0.2/31 10.0.0.4/31 10.0.0.6/32", "unaligned ends keep their long blocks"},
        {{0, 0xffffffff}, ipv4_plan(2), "0.0.0.0/2 64.0.0.0/2 128.0.0.0/2 192.0.0.0/2", "the whole space"},
        {{0xfffffffc, 0xffffffff}, ipv4_plan(0, {32}),
         "255.255.255.252/32 255.255.255.253/32 255.255.255.254/32 255.255.255.255/32", "the top, piece by piece"},
        {{7, 7}, ipv4_plan(0, {8}), "0.0.0.7/32", "a single address"},
    };
    for (const Case& c : cases) EXPECT_EQ(planned(c.range, c.plan), c.blocks) << c.fault;

    PrefixPlan six(Family::ipv6);
    six.disallow_below(1);
    // The whole space holds 2^128 addresses, one more than a uint128 can hold, so this range
    // checks that the walk does not depend on its size fitting. The second half starts at 2^127,
    // written 8000::.
    EXPECT_EQ(planned(Ipv6Range{0, ~uint128{0}}, six), "::/1 8000::/1") << "the whole IPv6 space at /1";
}

TEST(PrefixPlan, EmitCanStop) {
    int seen = 0;
    bool finished = for_each_planned_block(Ipv6Range{0, ~uint128{0}}, [] {
        PrefixPlan plan(Family::ipv6);
        plan.disallow_below(128);
        // At /128 only, each address is a block of its own, so a walk that ignored the callback's
        // answer would never end in practice.
        return plan;
    }(), [&seen](uint128, int) { return ++seen < 3; });
    EXPECT_FALSE(finished);
    EXPECT_EQ(seen, 3) << "2^128 pieces must not all be walked once the writer gives up";
}

// Builds counts from pairs of length and number of blocks. Lengths not named keep the value
// BlockCounts starts with, which the cases take to be zero.
BlockCounts counts_of(std::vector<std::pair<int, std::uint64_t>> lengths) {
    BlockCounts counts;
    for (auto [length, count] : lengths) counts.of_length[static_cast<std::size_t>(length)] = count;
    return counts;
}

TEST(ReduceLengths, TradesEntriesForLengths) {
    struct Case {
        BlockCounts counts;
        std::uint32_t percent;
        std::string allowed_used;  // the lengths written afterwards
        std::uint64_t entries;
        const char* fault;
    } cases[] = {
        {counts_of({{24, 10}, {25, 1}}), 0, "24,25", 11, "no allowance: nothing changes"},
        {counts_of({{24, 10}, {25, 1}}), 10, "24,25", 11,
         "the only trades, the /25 as 128 /32s or the /24s as /25s, are over 10% of 11"},
        {counts_of({{24, 10}, {25, 1}, {26, 10}}), 10, "24,26", 22,
         "the cheapest: one /25 as two /26, not ten /24 as twenty /25 or the /26s as /32s"},
        {counts_of({{24, 10}, {25, 1}, {26, 10}}), 100, "24,26", 22, "then the /24s as /26s cost 30, over 21"},
        {counts_of({{24, 10}, {25, 1}, {26, 10}}), 1000, "26", 52, "which 210 more allow"},
        {counts_of({{31, 5}, {32, 5}}), 100, "32", 15, "the full length always stays"},
        {counts_of({{8, 1}, {24, 1000}}), 50, "8,24", 1001,
         "a /8 goes to the next length in use, /24, for 65535 more, not to /9 for one"},
        {counts_of({{29, 1}, {30, 1}, {31, 3}}), 20, "30,31", 6, "a tie of costs drops the shorter length"},
        {counts_of({{12, 1}, {30, 2}}), 100000, "12,30", 3,
         "moving the /30s into the empty full length saves no length, so it is never a step"},
        {counts_of({{24, 1}, {31, 1}}), 50, "24,31", 2, "the same: a /31 as two /32s only costs"},
        {counts_of({{24, 1}, {30, 1}}), 3200, "30", 65, "the /24 as 64 /30s: one length, 65 of 66 allowed"},
        {counts_of({{16, 1}, {19, 1}, {21, 1}, {23, 4}, {30, 2}}), 200, "19,23,30", 19,
         "dropping the cheapest length a step at a time ends at /16, /23, /30 and 27 entries"},
    };
    for (const Case& c : cases) {
        // The percentage is of the entries before the reduction. For 10, 1 and 10 blocks at /24,
        // /25 and /26 the total is 21, so 10% allows 23 entries: the /25 as two /26s gives 22 and
        // fits. At 100% the limit is 42, still under the 40 + 2 + 10 = 52 that /26 alone needs; at
        // 1000% it is 231.
        PrefixPlan reduced = reduce_lengths(PrefixPlan(Family::ipv4), c.counts, c.percent);
        std::string used;
        for (int length = 0; length <= 32; ++length) {
            // Lengths without blocks are passed over, as they write nothing. Without this the full
            // length, which stays allowed in every plan, would be listed in each case.
            if (c.counts.of_length[static_cast<std::size_t>(length)] == 0) continue;
            std::string written = std::to_string(reduced.written_as(length));
            if (used.find(written) != std::string::npos) continue;
            if (!used.empty()) used += ',';
            used += written;
        }
        EXPECT_EQ(used, c.allowed_used) << c.fault;
        // In the last case 9 entries at 200% allow 27. Keeping /19, /23 and /30 turns the /16 into
        // 8 /19s and the /21 into 4 /23s: 8 + 1 + 4 + 4 + 2 = 19. Going by the cheapest step
        // instead takes /19 to /21 for 3 more, then five /21s to /23 for 15 more, which uses up
        // all 27.
        EXPECT_EQ(planned_entries(reduced, c.counts), c.entries) << c.fault;
    }
}

// Every subset of the lengths in use that keeps the longest, the plain way: the fewest
// lengths within the allowance, then the fewest entries.
std::pair<int, uint128> exhaustive_best(const BlockCounts& counts, uint128 allowance) {
    // At least one length must be in use, because the number of subsets is taken from the size
    // less one.
    std::vector<int> lengths;
    for (int length = 0; length <= 32; ++length) {
        if (counts.of_length[static_cast<std::size_t>(length)] != 0) lengths.push_back(length);
    }
    // Starts one above the largest possible number of lengths, so the first subset within the
    // allowance replaces it. The subset that keeps everything costs just the plain total, so some
    // subset fits whenever the allowance is no less than that.
    std::pair<int, uint128> best{static_cast<int>(lengths.size()) + 1, 0};
    // One bit for each length but the longest, which has nothing longer in use to move to. The
    // unused full length is no candidate: moving the longest there swaps one length for another
    // and adds entries.
    std::uint32_t subsets = std::uint32_t{1} << (lengths.size() - 1);
    for (std::uint32_t subset = 0; subset < subsets; ++subset) {
        uint128 entries = 0;
        // Starts at 1 for the longest length, which has no bit.
        int kept = 1;
        for (std::size_t at = 0; at + 1 < lengths.size(); ++at) kept += (subset >> at & 1) != 0;
        for (std::size_t at = 0; at < lengths.size(); ++at) {
            // Moves on to the next kept length, stopping at the longest at the latest. With /24,
            // /25 and /26 in use and only bit 0 set, /24 stays and /25 goes to /26.
            std::size_t to = at;
            while (to + 1 < lengths.size() && (subset >> to & 1) == 0) ++to;
            // Each step to a longer length doubles the blocks, hence the shift by the difference.
            // The count is widened first, as a 64-bit count shifted by up to 32 places may not fit
            // in 64 bits.
            entries += uint128{counts.of_length[static_cast<std::size_t>(lengths[at])]}
                       << (lengths[to] - lengths[at]);
        }
        if (entries > allowance) continue;
        if (kept < best.first || (kept == best.first && entries < best.second)) best = {kept, entries};
    }
    return best;
}

TEST(ReduceLengths, AsGoodAsEverySubset) {
    std::mt19937 engine(30);
    for (int round = 0; round < 3000; ++round) {
        BlockCounts counts;
        int in_use = 2 + static_cast<int>(engine() % 7);
        for (int index = 0; index < in_use; ++index) {
            // Draws lengths from 8 to 32. The same length can be drawn twice and then keeps the
            // later count, so fewer than in_use lengths may remain, but never none.
            counts.of_length[8 + engine() % 25] = 1 + engine() % 5;
        }
        std::uint32_t percent = static_cast<std::uint32_t>(engine() % 1500);
        uint128 total = planned_entries(PrefixPlan(Family::ipv4), counts);
        // The total plus its percentage rounded down, with hundreds and remainder taken apart so
        // that the whole total is never multiplied. For 250 entries at 10% the extra is 2 * 10 +
        // 50 * 10 / 100 = 25.
        uint128 allowance = total + total / 100 * percent + total % 100 * percent / 100;
        PrefixPlan reduced = reduce_lengths(PrefixPlan(Family::ipv4), counts, percent);
        auto [lengths, entries] = exhaustive_best(counts, allowance);
        // Both numbers must match the best subset: the same number of lengths with more entries
        // than needed would also fail.
        EXPECT_EQ(distinct_lengths(reduced, counts), lengths) << "round " << round;
        EXPECT_EQ(planned_entries(reduced, counts), entries) << "round " << round;
    }
}

TEST(ReduceLengths, CountsSaturateInsteadOfWrapping) {
    PrefixPlan only_full(Family::ipv6);
    only_full.disallow_below(128);
    BlockCounts whole = counts_of({{0, 1}});
    // One /0 is 2^128 pieces of /128, one more than the type holds; wrapped, it would read as 0
    // entries and look like the cheapest plan.
    EXPECT_EQ(planned_entries(only_full, whole), ~uint128{0});
    // The one trade, ::/0 as 2^128 /128s, saturates and stays refused.
    EXPECT_EQ(planned_entries(reduce_lengths(PrefixPlan(Family::ipv6), whole, 100000), whole), 1u);
}

// Random sets of a 2^12-address corner at the bottom of the IPv4 space: each plan covers
// exactly the set with allowed lengths only, never more entries than the reduction allows.
TEST(PrefixPlan, AgainstABitPerAddressModel) {
    constexpr std::size_t space = 4096;
    std::mt19937 engine(2027);
    auto random = [&engine] { return static_cast<std::uint32_t>(engine()); };
    for (int round = 0; round < 300; ++round) {
        std::bitset<space> model;
        RangeSetBuilder builder;
        int count = 1 + static_cast<int>(random() % 12);
        for (int index = 0; index < count; ++index) {
            std::uint32_t first = random() % space;
            // Cut at the last address of the corner, so that the model's bits can hold every
            // range.
            std::uint32_t last = std::min<std::uint32_t>(space - 1, first + random() % 700);
            builder.add({Family::ipv4, first, last});
            for (std::uint32_t at = first; at <= last; ++at) model.set(at);
        }
        RangeSet set = builder.build();
        PrefixPlan plan(Family::ipv4);
        plan.disallow_below(static_cast<int>(random() % 33));
        if (random() % 2 == 0) {
            // The two lengths may be equal or lie under the bound just set; the full length
            // remains in any case, so each range can still be written.
            std::vector<int> only = {static_cast<int>(random() % 33), static_cast<int>(random() % 33)};
            plan.keep_only(only);
        }
        // Counted once from the set, before any plan is applied; both plans are then priced from
        // the same counts.
        BlockCounts counts = count_blocks(set, Family::ipv4);
        std::uint32_t percent = random() % 4 == 0 ? 0 : static_cast<std::uint32_t>(random() % 300);
        PrefixPlan reduced = reduce_lengths(plan, counts, percent);
        uint128 before = planned_entries(plan, counts);
        uint128 after = planned_entries(reduced, counts);
        EXPECT_LE(after, before + before * percent / 100) << "round " << round;
        EXPECT_LE(distinct_lengths(reduced, counts), distinct_lengths(plan, counts)) << "round " << round;

        std::bitset<space> covered;
        std::uint64_t written = 0;
        bool lengths_allowed = true;
        for (const Ipv4Range& range : set.ipv4()) {
            for_each_planned_block(range, reduced, [&](std::uint32_t first, int prefix) {
                // A reduction may only take lengths away, so each block's length must be allowed
                // by the plan it started from as well. The answer is gathered in one flag and
                // reported once a round.
                lengths_allowed = lengths_allowed && plan.allows(prefix) && reduced.allows(prefix);
                // The shift stays below 32 because the set lies within 2^12 addresses, so no block
                // is shorter than a /20.
                std::uint32_t size = std::uint32_t{1} << (32 - prefix);
                EXPECT_EQ(first % size, 0u) << "aligned";
                for (std::uint32_t at = first; at - first < size; ++at) {
                    EXPECT_FALSE(covered.test(at)) << "blocks overlap in round " << round;
                    covered.set(at);
                }
                ++written;
                return true;
            });
        }
        EXPECT_TRUE(lengths_allowed) << "round " << round;
        EXPECT_EQ(covered, model) << "round " << round;
        // Ties the arithmetic to the real output: the entries computed from the counts must equal
        // the blocks written one by one.
        EXPECT_EQ(uint128{written}, after) << "round " << round;
    }
}

}  // namespace
}  // namespace netsift

namespace netsift {
namespace {

// The cursor gives the blocks the callback gives, range by range, at the ends of the space too.
template <class Bits>
void check_cursor(const std::vector<Range<Bits>>& ranges, const PrefixPlan& plan) {
    std::vector<std::pair<Bits, int>> pushed, pulled;
    // The index of the range behind each block is kept beside it, so a cursor that gives the right
    // blocks but credits them to the wrong range is caught too.
    std::vector<std::size_t> pushed_ranges, pulled_ranges;
    for (std::size_t index = 0; index < ranges.size(); ++index) {
        for_each_planned_block(ranges[index], plan, [&](Bits first, int prefix) {
            pushed.emplace_back(first, prefix);
            pushed_ranges.push_back(index);
            return true;
        });
    }
    PlannedBlocks<Bits> cursor(ranges, plan);
    Bits first;
    int prefix;
    // The block and its length come back through the two arguments, and false ends the walk. The
    // range index is read after each successful call and must belong to the block just returned.
    while (cursor.next(first, prefix)) {
        pulled.emplace_back(first, prefix);
        pulled_ranges.push_back(cursor.range_index());
    }
    EXPECT_EQ(pulled, pushed);
    EXPECT_EQ(pulled_ranges, pushed_ranges);
}

TEST(PrefixPlan, TheCursorGivesTheBlocksOfEachRange) {
    std::mt19937 engine(7);
    auto rng = [&engine] { return static_cast<std::uint32_t>(engine()); };
    for (int round = 0; round < 200; ++round) {
        std::vector<Range<std::uint32_t>> ranges;
        std::uint32_t at = rng() % 4096;
        // The count may be 0, which gives the cursor no ranges at all. The limit on the address
        // leaves room for the additions below to stay within 32 bits.
        for (int count = static_cast<int>(rng() % 6); count > 0 && at < 0xfff00000u; --count) {
            std::uint32_t last = at + rng() % 5000;
            ranges.push_back({at, last});
            // At least one address is left between ranges, so they stay in order and neither
            // overlap nor touch.
            at = last + 2 + rng() % 3000;
        }
        PrefixPlan plan = ipv4_plan(static_cast<int>(rng() % 33));
        check_cursor(ranges, plan);
    }
    check_cursor<std::uint32_t>({{0, 0xffffffffu}}, ipv4_plan(4));
    // The first range becomes 5/32, 6/31 and 8/31; the second is a /28 at the very top, cut into
    // four /30s, after which the next address would wrap to 0.
    check_cursor<std::uint32_t>({{5, 9}, {0xfffffff0u, 0xffffffffu}}, ipv4_plan(30));
    PrefixPlan ipv6(Family::ipv6);
    ipv6.disallow_below(3);
    check_cursor<uint128>({{0, ~uint128{0}}}, ipv6);
    // The last 78 addresses of the space need blocks of 2, 4, 8 and 64 addresses, growing towards
    // the top as the alignment allows.
    check_cursor<uint128>({{1, 1000}, {~uint128{0} - 77, ~uint128{0}}}, PrefixPlan(Family::ipv6));
}

}  // namespace
}  // namespace netsift
