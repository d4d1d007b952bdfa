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
// `first` and `last`) are disjoint, or nullptr: the first to end at or after it, which is
// then the item the search looked at last, in the cache already.
template <class Item, class Bits>
const Item* find_holder(const Item* begin, const Item* end, Bits address) {
    const Item* holder =
        std::lower_bound(begin, end, address, [](const Item& item, Bits value) { return item.last < value; });
    return holder != end && holder->first <= address ? holder : nullptr;
}
template <class Item, class Bits>
const Item* find_holder(std::span<const Item> items, Bits address) {
    return find_holder(items.data(), items.data() + items.size(), address);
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
        const Item* items = items_.data();
        return find_holder(items + starts_[block], items + std::min<std::size_t>(starts_[block + 1] + 1, items_.size()),
                           address);
    }

private:
    static constexpr std::size_t blocks = std::size_t{1} << 16;
    static constexpr std::size_t small = 1024;  // below this a plain search is as quick
    std::span<const Item> items_;
    std::vector<std::uint32_t> starts_;
};

}  // namespace netsift
