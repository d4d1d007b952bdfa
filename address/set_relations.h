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
        if (open && (run.last == static_cast<Bits>(~Bits{0}) || next.first <= run.last + 1)) {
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

// Calls found(a, b) once for each two entries that share an address, a and b their
// places in `entries`, a < b, in no set order: a sweep in the order of first addresses
// with the entries still open in a heap by last address, n log n and one step a pair.
template <class Bits, class Found>
void for_each_overlap(std::span<const Range<Bits>> entries, Found&& found) {
    std::vector<std::uint32_t> by_first(entries.size());
    for (std::uint32_t index = 0; index < by_first.size(); ++index) by_first[index] = index;
    std::sort(by_first.begin(), by_first.end(), [&](std::uint32_t a, std::uint32_t b) {
        return entries[a].first != entries[b].first ? entries[a].first < entries[b].first : a < b;
    });
    auto ends_later = [&](std::uint32_t a, std::uint32_t b) { return entries[a].last > entries[b].last; };
    std::vector<std::uint32_t> open;  // a heap: the one that ends first on top
    for (std::uint32_t index : by_first) {
        Bits first = entries[index].first;
        while (!open.empty() && entries[open.front()].last < first) {
            std::pop_heap(open.begin(), open.end(), ends_later);
            open.pop_back();
        }
        // Every entry left open started no later and ends no sooner than `first`.
        for (std::uint32_t other : open) found(std::min(other, index), std::max(other, index));
        open.push_back(index);
        std::push_heap(open.begin(), open.end(), ends_later);
    }
}

// Puts pairs in order of their first entry, then their second, for places below
// `entries`: two counting passes, linear in the pairs and the entries.
inline void order_pairs(std::vector<EntryPair>& pairs, std::size_t entries) {
    std::vector<EntryPair> sorted(pairs.size());
    std::vector<std::size_t> starts(entries + 1);
    auto pass = [&](auto key, const std::vector<EntryPair>& from, std::vector<EntryPair>& to) {
        std::fill(starts.begin(), starts.end(), 0);
        for (const EntryPair& pair : from) ++starts[key(pair) + 1];
        for (std::size_t place = 1; place <= entries; ++place) starts[place] += starts[place - 1];
        for (const EntryPair& pair : from) to[starts[key(pair)]++] = pair;
    };
    pass([](const EntryPair& pair) { return pair.second; }, pairs, sorted);
    pass([](const EntryPair& pair) { return pair.first; }, sorted, pairs);
}

}  // namespace netsift
