// Prefix plans: which lengths a set is written with, and the trade of entries for lengths.
#include "address/prefix_plan.h"

#include <algorithm>
#include <bit>
#include <vector>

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
        for_each_block(range, bits_in<Bits>,
                       [&counts](Bits, int prefix) { ++counts.of_length[static_cast<std::size_t>(prefix)]; });
    }
}

}  // namespace

BlockCounts count_blocks(std::span<const Range<std::uint32_t>> ranges) {
    BlockCounts counts;
    count_family(ranges, counts);
    return counts;
}

BlockCounts count_blocks(std::span<const Range<uint128>> ranges) {
    BlockCounts counts;
    count_family(ranges, counts);
    return counts;
}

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

    // The lengths the plan writes at, shortest first, with the entries each one holds. A
    // reduced plan keeps a subset of them that holds the longest (nothing longer is in use,
    // and writing there costs more for no fewer lengths); every length it drops goes to the
    // next one it keeps. Moving a length into one that holds nothing, the empty full length
    // say, would cost entries and save no length, so it is never a choice.
    std::vector<int> lengths;
    std::vector<uint128> entries;
    for (int length = 0; length <= plan.width(); ++length) {
        std::uint64_t count = counts.of_length[static_cast<std::size_t>(length)];
        if (count == 0) continue;
        int written = plan.written_as(length);
        if (lengths.empty() || lengths.back() != written) {
            lengths.push_back(written);
            entries.push_back(0);
        }
        entries.back() = saturating_add(entries.back(), saturating_shift(count, written - length));
    }
    std::size_t used = lengths.size();
    if (used <= 1) return plan;

    // best[kept - 1][last]: the fewest entries that write lengths[0..last] with `kept` lengths,
    // lengths[last] among them; from[...] the kept length before it. All exact, by a walk over
    // every (kept, last, previous): at most 129^3 steps. On equal entries the plan that keeps
    // the longer previous length wins, so a tie drops the shorter one.
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::vector<std::vector<uint128>> best(used, std::vector<uint128>(used, uint128_top));
    std::vector<std::vector<std::size_t>> from(used, std::vector<std::size_t>(used, none));
    std::vector<bool> reachable(used * used, false);
    auto moved_cost = [&](std::size_t first, std::size_t last) {
        uint128 cost = 0;
        for (std::size_t at = first; at <= last; ++at) {
            int shift = lengths[last] - lengths[at];
            uint128 part = entries[at];
            if (part != 0 && shift > 0) {
                part = shift >= 128 || part > (uint128_top >> shift) ? uint128_top : part << shift;
            }
            cost = saturating_add(cost, part);
        }
        return cost;
    };
    for (std::size_t last = 0; last < used; ++last) {
        best[0][last] = moved_cost(0, last);
        reachable[last] = true;
    }
    for (std::size_t kept = 1; kept < used; ++kept) {
        for (std::size_t last = kept; last < used; ++last) {
            // Walking `previous` down adds the lengths between it and `last` one at a time.
            uint128 between = 0;
            for (std::size_t previous = last; previous-- > kept - 1;) {
                if (previous + 1 < last) {
                    int shift = lengths[last] - lengths[previous + 1];
                    uint128 part = entries[previous + 1];
                    part = shift >= 128 || part > (uint128_top >> shift) ? uint128_top : part << shift;
                    between = saturating_add(between, part);
                }
                if (!reachable[(kept - 1) * used + previous]) continue;
                uint128 cost = saturating_add(saturating_add(best[kept - 1][previous], between), entries[last]);
                if (!reachable[kept * used + last] || cost < best[kept][last]) {
                    best[kept][last] = cost;
                    from[kept][last] = previous;
                    reachable[kept * used + last] = true;
                }
            }
        }
    }
    // The fewest lengths within the allowance; the whole plan (every length kept) always is.
    std::size_t kept = 0;
    while (kept + 1 < used && best[kept][used - 1] > allowance) ++kept;
    std::vector<bool> keep(static_cast<std::size_t>(plan.width()) + 1, false);
    for (std::size_t last = used - 1;; --kept) {
        keep[static_cast<std::size_t>(lengths[last])] = true;
        if (kept == 0) break;
        last = from[kept][last];
    }
    PrefixPlan reduced = plan;
    for (int length = 0; length < plan.width(); ++length) {
        if (!keep[static_cast<std::size_t>(length)]) reduced.disallow(length);
    }
    return reduced;
}

}  // namespace netsift
