// How sets and entries relate: the sizes of what two normalized lists share and hold
// together, counted without building either, and the pairs of entries that overlap.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "address/range_set.h"

namespace netsift {

// The number of addresses in both normalized lists: one linear pass.
template <class Bits>
AddressCount count_common(std::span<const Range<Bits>> a, std::span<const Range<Bits>> b) {
    AddressCount total;
    range_detail::for_each_common(a, b, [&](Range<Bits> shared) { total = total + count_from_to(shared.first, shared.last); });
    return total;
}

// The number of addresses in either normalized list: one linear pass.
template <class Bits>
AddressCount count_union(std::span<const Range<Bits>> a, std::span<const Range<Bits>> b) {
    AddressCount total;
    std::size_t i = 0, j = 0;
    bool open = false;
    Range<Bits> run{};
    while (i < a.size() || j < b.size()) {
        bool from_a = j == b.size() || (i < a.size() && a[i].first <= b[j].first);
        const Range<Bits>& next = from_a ? a[i++] : b[j++];
        // A run grows while the next range overlaps or touches it.
        if (open && range_detail::joins(run, next)) {
            run.last = std::max(run.last, next.last);
            continue;
        }
        if (open) total = total + count_from_to(run.first, run.last);
        run = next;
        open = true;
    }
    if (open) total = total + count_from_to(run.first, run.last);
    return total;
}

// Two entries by their places in the order given, the earlier first.
struct EntryPair {
    std::uint32_t first;
    std::uint32_t second;

    friend constexpr bool operator==(const EntryPair&, const EntryPair&) = default;
};

// The places of entries in the order of their first addresses, the earlier place first
// among equal ones: the order the sweep below takes them in, sorted once for every window.
template <class Bits>
std::vector<std::uint32_t> order_by_first(std::span<const Range<Bits>> entries) {
    std::vector<std::uint32_t> by_first(entries.size());
    for (std::uint32_t index = 0; index < by_first.size(); ++index) by_first[index] = index;
    std::sort(by_first.begin(), by_first.end(), [&](std::uint32_t a, std::uint32_t b) {
        return entries[a].first != entries[b].first ? entries[a].first < entries[b].first : a < b;
    });
    return by_first;
}

// Calls found(a, b) once for each two entries that share an address whose earlier place a
// lies in [from, to), a < b, in no set order: a sweep in the order of first addresses
// (by_first, from order_by_first) with the entries still open in heaps by last address,
// those of the window apart from those after it, n log n and one step a pair. So the
// pairs can be had a window of first entries at a time, in bounded memory however many
// there are. found returns false to stop the sweep, and then so does this.
template <class Bits, class Found>
bool for_each_overlap_from(std::span<const Range<Bits>> entries, std::span<const std::uint32_t> by_first,
                           std::uint32_t from, std::uint32_t to, Found&& found) {
    auto ends_later = [&](std::uint32_t a, std::uint32_t b) { return entries[a].last > entries[b].last; };
    std::vector<std::uint32_t> open_inside;  // heaps: the one that ends first on top
    std::vector<std::uint32_t> open_after;
    auto close_ended = [&](std::vector<std::uint32_t>& open, Bits first) {
        while (!open.empty() && entries[open.front()].last < first) {
            std::pop_heap(open.begin(), open.end(), ends_later);
            open.pop_back();
        }
    };
    for (std::uint32_t index : by_first) {
        // An entry before the window is the earlier of each of its pairs: none is wanted.
        if (index < from) continue;
        Bits first = entries[index].first;
        close_ended(open_inside, first);
        close_ended(open_after, first);
        // Every entry left open started no later and ends no sooner than `first`.
        for (std::uint32_t other : open_inside) {
            if (!found(std::min(other, index), std::max(other, index))) return false;
        }
        std::vector<std::uint32_t>& own = index < to ? open_inside : open_after;
        if (index < to) {
            for (std::uint32_t other : open_after) {
                if (!found(index, other)) return false;
            }
        }
        own.push_back(index);
        std::push_heap(own.begin(), own.end(), ends_later);
    }
    return true;
}

}  // namespace netsift
