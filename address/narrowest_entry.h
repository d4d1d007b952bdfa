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
// order of their first address with the entries under way in a heap, n log n. The sort's
// tasks run through for_each.
template <class Bits>
std::vector<LabelledPiece<Bits>> narrowest_pieces(const std::vector<Range<Bits>>& entries,
                                                  const radix::ForEachTask& for_each = radix::one_after_another) {
    // The entries in order of their first address. Those with one first address may come
    // in any order: the sweep takes them all at once, and the heap orders them fully.
    std::vector<std::uint32_t> by_first(entries.size());
    if constexpr (std::is_same_v<Bits, std::uint32_t>) {
        // An IPv4 first address and the entry's index fit the eight bytes of a range.
        std::vector<Range<std::uint32_t>> keyed(entries.size());
        for (std::size_t index = 0; index < entries.size(); ++index) {
            keyed[index] = {entries[index].first, static_cast<std::uint32_t>(index)};
        }
        radix::sort_by_first(keyed, for_each);
        for (std::size_t index = 0; index < keyed.size(); ++index) by_first[index] = keyed[index].last;
    } else {
        std::iota(by_first.begin(), by_first.end(), 0u);
        std::sort(by_first.begin(), by_first.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return entries[a].first < entries[b].first; });
    }
    auto wider = [&](std::uint32_t a, std::uint32_t b) {
        Bits width_a = entries[a].last - entries[a].first;
        Bits width_b = entries[b].last - entries[b].first;
        return width_a != width_b ? width_a > width_b : a > b;
    };
    std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, decltype(wider)> under_way(wider);
    std::vector<LabelledPiece<Bits>> pieces;
    constexpr Bits top = static_cast<Bits>(~Bits{0});
    std::size_t next = 0;
    Bits position = 0;
    while (next < by_first.size() || !under_way.empty()) {
        if (under_way.empty()) position = entries[by_first[next]].first;
        while (next < by_first.size() && entries[by_first[next]].first <= position) under_way.push(by_first[next++]);
        // Entries that ended before the position leave when they come to the top.
        while (!under_way.empty() && entries[under_way.top()].last < position) under_way.pop();
        if (under_way.empty()) continue;
        std::uint32_t narrowest = under_way.top();
        Bits end = entries[narrowest].last;
        // An entry that starts inside may be narrower still.
        if (next < by_first.size() && entries[by_first[next]].first - 1 < end) end = entries[by_first[next]].first - 1;
        if (!pieces.empty() && pieces.back().entry == narrowest && pieces.back().last + 1 == position) {
            pieces.back().last = end;
        } else {
            pieces.push_back({position, end, narrowest});
        }
        if (end == top) break;
        position = end + 1;
    }
    return pieces;
}

// The piece that holds the address; nullptr when no entry does.
template <class Bits>
const LabelledPiece<Bits>* find_piece(const std::vector<LabelledPiece<Bits>>& pieces, Bits address) {
    auto after = std::upper_bound(pieces.begin(), pieces.end(), address,
                                  [](Bits value, const LabelledPiece<Bits>& piece) { return value < piece.first; });
    if (after == pieces.begin() || address > (after - 1)->last) return nullptr;
    return &*(after - 1);
}

}  // namespace netsift
