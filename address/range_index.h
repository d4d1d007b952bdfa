// Finding the range that holds an IPv4 address in a long sorted list of disjoint ranges:
// a table by the top 16 bits narrows the search to the ranges that reach into that /16,
// so a million ranges cost a search of a handful, in a cache line or two, not of all.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace netsift {

// The item that holds the address in a list sorted by first address whose items (with
// `first` and `last`) are disjoint, or nullptr: the last to begin at or before it.
template <class Item, class Bits>
const Item* find_holder(std::span<const Item> items, Bits address) {
    auto after = std::upper_bound(items.begin(), items.end(), address,
                                  [](Bits value, const Item& item) { return value < item.first; });
    if (after == items.begin() || address > (after - 1)->last) return nullptr;
    return &*(after - 1);
}

// Over any list sorted by first address whose items (with `first` and `last`) are disjoint.
template <class Item>
class Ipv4Index {
public:
    Ipv4Index() = default;
    explicit Ipv4Index(std::span<const Item> items) : items_(items) {
        if (items.size() < small) return;
        // starts_[p]: the first item whose last address reaches /16 number p; disjoint sorted
        // items are sorted by their last addresses too.
        starts_.resize(blocks + 1);
        std::size_t item = 0;
        for (std::size_t block = 0; block < blocks; ++block) {
            std::uint32_t block_first = static_cast<std::uint32_t>(block << 16);
            while (item < items.size() && items[item].last < block_first) ++item;
            starts_[block] = static_cast<std::uint32_t>(item);
        }
        starts_[blocks] = static_cast<std::uint32_t>(items.size());
    }

    // The item that holds the address, or nullptr.
    const Item* find(std::uint32_t address) const {
        if (starts_.empty()) return find_holder(items_, address);
        std::size_t block = address >> 16;
        // The holder, the first item whose last reaches the address, is at most the first
        // that reaches the next /16.
        std::size_t end = std::min<std::size_t>(starts_[block + 1] + 1, items_.size());
        return find_holder(items_.subspan(starts_[block], end - starts_[block]), address);
    }

private:
    static constexpr std::size_t blocks = std::size_t{1} << 16;
    static constexpr std::size_t small = 1024;  // below this a plain search is as quick
    std::span<const Item> items_;
    std::vector<std::uint32_t> starts_;
};

}  // namespace netsift
