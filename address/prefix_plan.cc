// Prefix plans: which lengths a set is written with, and the trade of entries for lengths.
#include "address/prefix_plan.h"

#include <algorithm>
#include <bit>

namespace netsift {

namespace {

constexpr uint128 uint128_top = ~uint128{0};

uint128 saturating_add(uint128 a, uint128 b) { return a > uint128_top - b ? uint128_top : a + b; }

// count * 2^shift, saturating.
uint128 saturating_shift(std::uint64_t count, int shift) {
    if (count == 0) return 0;
    int room = 128 - static_cast<int>(std::bit_width(count));
    if (shift > room) return uint128_top;
    return uint128{count} << shift;
}

// Which lengths the plan writes blocks at, for these counts.
std::array<bool, 129> used_lengths(const PrefixPlan& plan, const BlockCounts& counts) {
    std::array<bool, 129> used{};
    for (int length = 0; length <= plan.width(); ++length) {
        if (counts.of_length[static_cast<std::size_t>(length)] != 0) {
            used[static_cast<std::size_t>(plan.written_as(length))] = true;
        }
    }
    return used;
}

}  // namespace

PrefixPlan::PrefixPlan(Family family) : family_(family) {
    for (int length = 0; length <= width(); ++length) written_as_[static_cast<std::size_t>(length)] =
        static_cast<std::uint8_t>(length);
}

void PrefixPlan::settle() {
    // Walking down from the full length, each disallowed length takes its longer neighbour's.
    for (int length = width() - 1; length >= 0; --length) {
        std::size_t at = static_cast<std::size_t>(length);
        if (written_as_[at] != length) written_as_[at] = written_as_[at + 1];
    }
}

void PrefixPlan::disallow(int length) {
    if (length < 0 || length >= width()) return;
    written_as_[static_cast<std::size_t>(length)] = 0xff;
    settle();
}

void PrefixPlan::disallow_below(int shortest) {
    for (int length = 0; length < std::min(shortest, width()); ++length) {
        written_as_[static_cast<std::size_t>(length)] = 0xff;
    }
    settle();
}

void PrefixPlan::keep_only(std::span<const int> keep) {
    for (int length = 0; length < width(); ++length) {
        if (std::find(keep.begin(), keep.end(), length) == keep.end()) {
            written_as_[static_cast<std::size_t>(length)] = 0xff;
        }
    }
    settle();
}

namespace {

template <class Bits>
void count_family(std::span<const Range<Bits>> ranges, BlockCounts& counts) {
    for (const Range<Bits>& range : ranges) {
        for_each_block(range, range_detail::bits_of(Bits{}),
                       [&counts](Bits, int prefix) { ++counts.of_length[static_cast<std::size_t>(prefix)]; });
    }
}

}  // namespace

BlockCounts count_blocks(const RangeSet& set, Family family) {
    BlockCounts counts;
    if (family == Family::ipv4) {
        count_family(set.ipv4(), counts);
    } else {
        count_family(set.ipv6(), counts);
    }
    return counts;
}

uint128 planned_entries(const PrefixPlan& plan, const BlockCounts& counts) {
    uint128 total = 0;
    for (int length = 0; length <= plan.width(); ++length) {
        std::uint64_t count = counts.of_length[static_cast<std::size_t>(length)];
        total = saturating_add(total, saturating_shift(count, plan.written_as(length) - length));
    }
    return total;
}

int distinct_lengths(const PrefixPlan& plan, const BlockCounts& counts) {
    std::array<bool, 129> used = used_lengths(plan, counts);
    return static_cast<int>(std::count(used.begin(), used.end(), true));
}

PrefixPlan reduce_lengths(const PrefixPlan& plan, const BlockCounts& counts, std::uint32_t percent) {
    uint128 total = planned_entries(plan, counts);
    // total * (100 + percent) / 100 without overflow: the whole hundreds, then the rest.
    uint128 growth = total / 100 * percent;
    growth = saturating_add(growth, total % 100 * percent / 100);
    uint128 allowance = saturating_add(total, growth);

    // Lengths no block is written at go first, at no cost: a dropped length's blocks then move
    // to the next length in use, and each step writes one length fewer.
    PrefixPlan current = plan;
    std::array<bool, 129> in_use = used_lengths(plan, counts);
    for (int length = 0; length < current.width(); ++length) {
        if (!in_use[static_cast<std::size_t>(length)]) current.disallow(length);
    }
    for (;;) {
        std::array<bool, 129> used = used_lengths(current, counts);
        bool found = false;
        PrefixPlan best = current;
        uint128 best_entries = 0;
        for (int length = 0; length < current.width(); ++length) {
            if (!used[static_cast<std::size_t>(length)]) continue;
            PrefixPlan candidate = current;
            candidate.disallow(length);
            uint128 entries = planned_entries(candidate, counts);
            if (!found || entries < best_entries) {
                found = true;
                best = candidate;
                best_entries = entries;
            }
        }
        if (!found || best_entries > allowance) return current;
        current = best;
    }
}

}  // namespace netsift
