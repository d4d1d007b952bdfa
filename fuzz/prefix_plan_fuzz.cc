// Prefix plans on any ranges and any allowed lengths, against a plain reference: from each
// range's first address on, the largest aligned block of an allowed length that fits. The
// plan must write exactly those blocks, as many as it counts, and its reduction must keep
// within the allowance, with no more lengths than before, and write the reference's blocks
// for the lengths it keeps, and no subset of the lengths may do better.
//
// Input: a byte of flags (bit 0: IPv6; bit 1: a bound; bit 2: a list; bit 3: reduce), the
// bound, the list's length and its lengths, two bytes of percent, then ranges of two
// addresses each (IPv4: 4 bytes; IPv6: 8 bytes, the high and the low 32 bits).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "address/prefix_plan.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/input_bytes.h"

namespace {

using namespace netsift;
using netsift::fuzzing::InputBytes;
using netsift::fuzzing::require;

template <class Bits>
Bits ones_below(int bits) {
    return bits >= static_cast<int>(sizeof(Bits) * 8) ? static_cast<Bits>(~Bits{0})
                                                      : static_cast<Bits>((Bits{1} << bits) - 1);
}

// The reference: at each address, the shortest allowed length whose block starts there and fits.
template <class Bits>
void reference_blocks(Range<Bits> range, const PrefixPlan& plan, std::vector<std::pair<Bits, int>>& blocks) {
    int width = plan.width();
    Bits at = range.first;
    for (;;) {
        for (int length = 0; length <= width; ++length) {
            if (!plan.allows(length)) continue;
            Bits host = ones_below<Bits>(width - length);
            if ((at & host) != 0 || static_cast<Bits>(range.last - at) < host) continue;
            blocks.emplace_back(at, length);
            if (static_cast<Bits>(at | host) == range.last) return;
            at = static_cast<Bits>((at | host) + 1);
            break;
        }
    }
}

template <class Bits>
std::vector<std::pair<Bits, int>> planned_blocks(std::span<const Range<Bits>> ranges, const PrefixPlan& plan) {
    std::vector<std::pair<Bits, int>> blocks;
    for (const Range<Bits>& range : ranges) {
        netsift::for_each_planned_block(range, plan, [&blocks](Bits first, int prefix) {
            blocks.emplace_back(first, prefix);
            return true;
        });
    }
    return blocks;
}

template <class Bits>
void check_plan(std::span<const Range<Bits>> ranges, const PrefixPlan& plan, const BlockCounts& counts) {
    std::vector<std::pair<Bits, int>> expected;
    for (const Range<Bits>& range : ranges) reference_blocks(range, plan, expected);
    std::vector<std::pair<Bits, int>> written = planned_blocks(ranges, plan);
    require(written == expected, "a plan writes the reference's blocks",
            [&] { return std::to_string(written.size()) + " blocks, the reference " + std::to_string(expected.size()); });
    require(netsift::planned_entries(plan, counts) == written.size(), "a plan counts the blocks it writes");
}

// The reduction against every subset of the lengths the plan writes at, kept or dropped
// (the longest always kept): none has fewer lengths within the allowance, or as few and
// fewer entries.
void check_best(const PrefixPlan& plan, const PrefixPlan& reduced, const BlockCounts& counts, uint128 allowance) {
    std::vector<int> in_use;
    for (int length = 0; length <= plan.width(); ++length) {
        if (counts.of_length[static_cast<std::size_t>(length)] == 0) continue;
        int written = plan.written_as(length);
        if (in_use.empty() || in_use.back() != written) in_use.push_back(written);
    }
    if (in_use.empty() || in_use.size() > 10) return;
    int best_lengths = netsift::distinct_lengths(plan, counts);
    uint128 best_entries = netsift::planned_entries(plan, counts);
    // Lengths that hold nothing are dropped first, so that a dropped length moves into the
    // next one kept.
    PrefixPlan only_in_use = plan;
    for (int length = 0; length < plan.width(); ++length) {
        if (std::find(in_use.begin(), in_use.end(), length) == in_use.end()) only_in_use.disallow(length);
    }
    for (std::uint32_t subset = 0; subset < std::uint32_t{1} << (in_use.size() - 1); ++subset) {
        PrefixPlan candidate = only_in_use;
        for (std::size_t at = 0; at + 1 < in_use.size(); ++at) {
            if ((subset >> at & 1) == 0) candidate.disallow(in_use[at]);
        }
        int lengths = netsift::distinct_lengths(candidate, counts);
        uint128 entries = netsift::planned_entries(candidate, counts);
        if (entries > allowance) continue;
        if (lengths < best_lengths || (lengths == best_lengths && entries < best_entries)) {
            best_lengths = lengths;
            best_entries = entries;
        }
    }
    require(netsift::distinct_lengths(reduced, counts) == best_lengths, "a reduction writes the fewest lengths it may");
    require(netsift::planned_entries(reduced, counts) == best_entries,
            "a reduction writes the fewest entries for its lengths");
}

template <class Bits>
void check(InputBytes& bytes, PrefixPlan plan, bool reduce, std::uint32_t percent) {
    netsift::RangeSetBuilder builder;
    Family family = sizeof(Bits) == 4 ? Family::ipv4 : Family::ipv6;
    while (!bytes.empty()) {
        Bits first, last;
        if constexpr (sizeof(Bits) == 4) {
            first = bytes.uint32();
            last = bytes.uint32();
        } else {
            first = static_cast<uint128>(bytes.uint32()) << 96 | bytes.uint32();
            last = static_cast<uint128>(bytes.uint32()) << 96 | bytes.uint32();
        }
        if (first > last) std::swap(first, last);
        builder.add({family, first, last});
    }
    netsift::RangeSet set = builder.build();
    std::span<const Range<Bits>> ranges;
    if constexpr (sizeof(Bits) == 4) {
        ranges = set.ipv4();
    } else {
        ranges = set.ipv6();
    }
    BlockCounts counts = netsift::count_blocks(set, family);
    uint128 entries = netsift::planned_entries(plan, counts);
    if (entries > 4096) return;  // a plan may ask for 2^128 blocks; the reference walks each
    check_plan(ranges, plan, counts);
    if (!reduce) return;
    PrefixPlan reduced = netsift::reduce_lengths(plan, counts, percent);
    require(netsift::planned_entries(reduced, counts) <= entries + entries * percent / 100,
            "a reduction stays within its allowance");
    require(netsift::distinct_lengths(reduced, counts) <= netsift::distinct_lengths(plan, counts),
            "a reduction writes no more lengths");
    for (int length = 0; length <= plan.width(); ++length) {
        require(!reduced.allows(length) || plan.allows(length) || length == plan.width(),
                "a reduction allows no length the plan did not");
    }
    if (netsift::planned_entries(reduced, counts) <= 4096 * 2) check_plan(ranges, reduced, counts);
    check_best(plan, reduced, counts, entries + entries / 100 * percent + entries % 100 * percent / 100);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputBytes bytes(data, size);
    std::uint8_t flags = bytes.byte();
    Family family = (flags & 1) != 0 ? Family::ipv6 : Family::ipv4;
    PrefixPlan plan(family);
    std::uint8_t bound = bytes.byte();
    if ((flags & 2) != 0) plan.disallow_below(bound % (netsift::bit_width(family) + 2));
    std::vector<int> lengths(bytes.byte() % 8);
    for (int& length : lengths) length = bytes.byte() % (netsift::bit_width(family) + 1);
    if ((flags & 4) != 0) plan.keep_only(lengths);
    std::uint32_t percent = static_cast<std::uint32_t>(bytes.byte()) << 8 | bytes.byte();
    if (family == Family::ipv4) {
        check<std::uint32_t>(bytes, plan, (flags & 8) != 0, percent);
    } else {
        check<uint128>(bytes, plan, (flags & 8) != 0, percent);
    }
    return 0;
}
