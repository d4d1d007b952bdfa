// The narrowest of many entries (ranges of one family) that holds an address.
#pragma once

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <queue>
#include <type_traits>
#include <vector>

#include "address/radix_sort.h"
#include "address/range_set.h"

namespace netsift {

// A piece of one family's space and the narrowest entry that holds all of it: the index
// of the entry in its family's list, in the order the entries were given.
template <class Bits>
struct LabelledPiece {
    Bits first;
    Bits last;
    std::uint32_t entry;
};

// Cuts the space the entries cover into pieces, each labelled by the narrowest entry over
// it (the fewest addresses; on a tie the one given first): a sweep over the entries in
// order of their first address with the entries under way in a heap, n log n. The
// entries are range_of(0) to range_of(count - 1), in the order given; the sort's tasks
// run through for_each.
template <class Bits, class RangeOf>
std::vector<LabelledPiece<Bits>> narrowest_pieces_of(std::size_t count_of_entries, RangeOf&& range_of,
                                                     const radix::ForEachTask& for_each = radix::one_after_another) {
    // The entries in order of their first address. Those with one first address may come
    // in any order: the sweep takes them all at once, and the heap orders them fully.
    std::vector<std::uint32_t> by_first(count_of_entries);
    if constexpr (std::is_same_v<Bits, std::uint32_t>) {
        // An IPv4 first address and the entry's index fit the eight bytes of a range.
        std::vector<Range<std::uint32_t>> keyed(count_of_entries);
        for (std::size_t index = 0; index < count_of_entries; ++index) {
            keyed[index] = {range_of(index).first, static_cast<std::uint32_t>(index)};
        }
        radix::sort_by_first(keyed, for_each);
        for (std::size_t index = 0; index < keyed.size(); ++index) by_first[index] = keyed[index].last;
    } else {
        std::iota(by_first.begin(), by_first.end(), 0u);
        std::sort(by_first.begin(), by_first.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return range_of(a).first < range_of(b).first; });
    }
    // The sweep reads the entries in that order, so they are gathered into it once: each
    // is then met where the sweep is, not at a random place of the list. The heap holds
    // places in that order.
    std::vector<Range<Bits>> ordered(count_of_entries);
    for (std::size_t place = 0; place < ordered.size(); ++place) ordered[place] = range_of(by_first[place]);
    auto wider = [&](std::uint32_t a, std::uint32_t b) {
        Bits width_a = ordered[a].last - ordered[a].first;
        Bits width_b = ordered[b].last - ordered[b].first;
        return width_a != width_b ? width_a > width_b : by_first[a] > by_first[b];
    };
    std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, decltype(wider)> under_way(wider);
    std::vector<LabelledPiece<Bits>> pieces;
    constexpr Bits top = static_cast<Bits>(~Bits{0});
    std::uint32_t next = 0;
    const auto count = static_cast<std::uint32_t>(ordered.size());
    Bits position = 0;
    while (next < count || !under_way.empty()) {
        if (under_way.empty()) position = ordered[next].first;
        while (next < count && ordered[next].first <= position) under_way.push(next++);
        // Entries that ended before the position leave when they come to the top.
        while (!under_way.empty() && ordered[under_way.top()].last < position) under_way.pop();
        if (under_way.empty()) continue;
        std::uint32_t narrowest = under_way.top();
        Bits end = ordered[narrowest].last;
        // An entry that starts inside may be narrower still.
        if (next < count && ordered[next].first - 1 < end) end = ordered[next].first - 1;
        std::uint32_t entry = by_first[narrowest];
        if (!pieces.empty() && pieces.back().entry == entry && pieces.back().last + 1 == position) {
            pieces.back().last = end;
        } else {
            pieces.push_back({position, end, entry});
        }
        if (end == top) break;
        position = end + 1;
    }
    return pieces;
}

// The same over a list of ranges.
template <class Bits>
std::vector<LabelledPiece<Bits>> narrowest_pieces(const std::vector<Range<Bits>>& entries,
                                                  const radix::ForEachTask& for_each = radix::one_after_another) {
    return narrowest_pieces_of<Bits>(
        entries.size(), [&](std::size_t index) -> const Range<Bits>& { return entries[index]; }, for_each);
}

}  // namespace netsift
