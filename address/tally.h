// Counting addresses by network: a table of fixed-size keys that follows the distinct
// addresses, not the occurrences, and the views of the counts (by count, with the
// distinct addresses of each network, the hierarchical heavy hitters).
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "address/address.h"

namespace netsift {

// The zero bits above the highest one bit, for the 128-bit type too.
template <class Bits>
constexpr int leading_zeros(Bits value) {
    if constexpr (sizeof(Bits) > 8) {
        return high_half(value) != 0 ? std::countl_zero(high_half(value)) : 64 + std::countl_zero(low_half(value));
    } else {
        return std::countl_zero(value);
    }
}

// The key's network of `prefix` in a family of `width` bits: the host bits cleared.
template <class Bits>
constexpr Bits network_bits(Bits key, int width, int prefix) {
    int host_bits = width - prefix;
    if (host_bits == 0) return key;
    if (host_bits >= width) return Bits{0};
    return static_cast<Bits>(key & ~((Bits{1} << host_bits) - 1));
}

// A key of one family's table and its count.
template <class Bits>
struct Counted {
    Bits key;
    std::uint64_t count;

    friend constexpr bool operator==(const Counted&, const Counted&) = default;
};

// Counts per key in one open-addressed table: a key array and a count array, a count of
// zero marking a free slot, so that 0.0.0.0 and :: are keys like any other. It grows by
// doubling at three quarters full; nothing is allocated per key.
template <class Bits>
class CountTable {
public:
    CountTable() = default;
    CountTable(CountTable&&) noexcept = default;
    CountTable& operator=(CountTable&&) noexcept = default;

    // Adds `count` (1 or more) to the key's count. False when the sum would pass 2^64 - 1;
    // the count is then left as it was.
    bool add(Bits key, std::uint64_t count) {
        if ((size_ + 1) * 4 > capacity_ * 3) grow();
        std::size_t slot = slot_of(key);
        for (;;) {
            if (counts_[slot] == 0) {
                keys_[slot] = key;
                counts_[slot] = count;
                ++size_;
                return true;
            }
            if (keys_[slot] == key) {
                if (counts_[slot] > UINT64_MAX - count) return false;
                counts_[slot] += count;
                return true;
            }
            slot = (slot + 1) & (capacity_ - 1);
        }
    }

    // Adds every count of another table in: partial tables of pieces of one input add up
    // to the table of the whole. False as add() is.
    bool add(const CountTable& other) {
        bool fits = true;
        other.for_each([&](Bits key, std::uint64_t count) { fits = add(key, count) && fits; });
        return fits;
    }

    std::size_t size() const { return size_; }

    template <class Visit>
    void for_each(Visit&& visit) const {
        for (std::size_t slot = 0; slot < capacity_; ++slot) {
            if (counts_[slot] != 0) visit(keys_[slot], counts_[slot]);
        }
    }

    // Every key with its count, in key order; the table is left empty, its memory freed
    // before the sort.
    std::vector<Counted<Bits>> take_sorted() {
        std::vector<Counted<Bits>> records;
        records.reserve(size_);
        for_each([&](Bits key, std::uint64_t count) { records.push_back({key, count}); });
        *this = CountTable();
        std::sort(records.begin(), records.end(), [](const Counted<Bits>& a, const Counted<Bits>& b) { return a.key < b.key; });
        return records;
    }

private:
    std::size_t slot_of(Bits key) const {
        // Multiplicative hashing: the high bits of the product spread neighbouring keys.
        std::uint64_t folded = static_cast<std::uint64_t>(key);
        if constexpr (sizeof(Bits) > 8) folded ^= high_half(key) * 0x2545f4914f6cdd1dull;
        return static_cast<std::size_t>((folded * 0x9e3779b97f4a7c15ull) >> shift_);
    }

    void grow() {
        std::size_t capacity = capacity_ == 0 ? 1024 : capacity_ * 2;
        CountTable bigger;
        bigger.capacity_ = capacity;
        bigger.shift_ = 64 - std::countr_zero(capacity);
        bigger.keys_ = std::make_unique<Bits[]>(capacity);
        bigger.counts_ = std::make_unique<std::uint64_t[]>(capacity);  // zeroed: every slot free
        for_each([&](Bits key, std::uint64_t count) {
            std::size_t slot = bigger.slot_of(key);
            while (bigger.counts_[slot] != 0) slot = (slot + 1) & (capacity - 1);
            bigger.keys_[slot] = key;
            bigger.counts_[slot] = count;
        });
        bigger.size_ = size_;
        *this = std::move(bigger);
    }

    std::unique_ptr<Bits[]> keys_;
    std::unique_ptr<std::uint64_t[]> counts_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
    int shift_ = 64;
};

// The counts of both families, each address counted for its network of the family's
// prefix length (the address itself at /32 and /128).
class AddressTally {
public:
    AddressTally(int ipv4_prefix = 32, int ipv6_prefix = 128) : ipv4_prefix_(ipv4_prefix), ipv6_prefix_(ipv6_prefix) {}

    int prefix(Family family) const { return family == Family::ipv4 ? ipv4_prefix_ : ipv6_prefix_; }

    // The key the address is counted under: its network's address.
    uint128 key_of(Address address) const { return network_address({address, prefix(address.family)}).bits; }

    // Adds the count for the address's network; false when a count would pass 2^64 - 1.
    bool add(Address address, std::uint64_t count) {
        uint128 key = key_of(address);
        if (address.family == Family::ipv4) return ipv4.add(static_cast<std::uint32_t>(key), count);
        return ipv6.add(key, count);
    }
    bool add(const AddressTally& other) { return ipv4.add(other.ipv4) && ipv6.add(other.ipv6); }

    bool empty() const { return ipv4.size() == 0 && ipv6.size() == 0; }

    CountTable<std::uint32_t> ipv4;
    CountTable<uint128> ipv6;

private:
    int ipv4_prefix_;
    int ipv6_prefix_;
};

// Sorts key-ordered records by count, largest first, ties in key order.
template <class Bits>
void sort_by_count(std::vector<Counted<Bits>>& records) {
    std::stable_sort(records.begin(), records.end(),
                     [](const Counted<Bits>& a, const Counted<Bits>& b) { return a.count > b.count; });
}

// Calls visit(Address, index) for the records of both families, each sorted by count,
// in the order of the output: by count, largest first, an IPv4 record before an IPv6
// record of the same count. `count_of(record)` gives the count ordered by.
template <class Ipv4Record, class Ipv6Record, class CountOf, class Visit>
void visit_by_count(const std::vector<Ipv4Record>& ipv4, const std::vector<Ipv6Record>& ipv6, CountOf&& count_of,
                    Visit&& visit) {
    std::size_t a = 0;
    std::size_t b = 0;
    while (a < ipv4.size() || b < ipv6.size()) {
        if (b == ipv6.size() || (a < ipv4.size() && count_of(ipv4[a]) >= count_of(ipv6[b]))) {
            visit(ipv4[a++]);
        } else {
            visit(ipv6[b++]);
        }
    }
}

// A network's count and the number of distinct addresses counted in it.
template <class Bits>
struct CountedDistinct {
    Bits key;
    std::uint64_t count;
    std::uint64_t distinct;
};

// Groups key-ordered address records into the networks of `prefix` (of `width` bits):
// each network's count is the sum, its distinct count the number of its addresses.
template <class Bits>
std::vector<CountedDistinct<Bits>> group_distinct(const std::vector<Counted<Bits>>& addresses, int width, int prefix) {
    std::vector<CountedDistinct<Bits>> networks;
    for (const Counted<Bits>& record : addresses) {
        Bits key = network_bits(record.key, width, prefix);
        if (!networks.empty() && networks.back().key == key) {
            networks.back().count += record.count;
            ++networks.back().distinct;
        } else {
            networks.push_back({key, record.count, 1});
        }
    }
    return networks;
}

// The share of all counted addresses a network must reach to be a heavy hitter: at least
// `percent_units` / `units` percent (a decimal percentage held exactly, "0.5" as 5 / 10).
struct HeavyShare {
    std::uint64_t percent_units = 1;
    std::uint64_t units = 1;
    std::uint64_t total = 0;  // every counted address of both families

    bool reached(std::uint64_t discounted) const {
        // discounted / total >= percent / 100, in integers: no rounding decides a case.
        return static_cast<uint128>(discounted) * 100u * units >= static_cast<uint128>(percent_units) * total;
    }
};

// A reported network: its discounted count (its addresses less those of reported networks
// below it) and its total.
template <class Bits>
struct HeavyHitter {
    Bits key;
    int prefix;
    std::uint64_t discounted;
    std::uint64_t total;
};

// The hierarchical heavy hitters of one family, from its key-ordered address records: a
// network of any length from `width` up to /0 is reported when its discounted count
// reaches the share. One bottom-up pass: the records' common prefixes form a binary tree
// whose inner nodes are where two addresses part, kept as a stack along the newest path.
// A network with one child below it holds what that child passes up, and so is reported
// only when the child is (which passes up nothing, and nothing is no share): only the
// addresses and the parting nodes need to be looked at.
template <class Bits>
std::vector<HeavyHitter<Bits>> heavy_hitters(const std::vector<Counted<Bits>>& addresses, int width, HeavyShare share) {
    struct Node {
        Bits key;
        int prefix;
        std::uint64_t discounted;
        std::uint64_t total;
    };
    std::vector<HeavyHitter<Bits>> reported;
    std::vector<Node> path;
    // What a finished node passes up to its parent.
    auto finish = [&](const Node& node) -> std::uint64_t {
        if (!share.reached(node.discounted)) return node.discounted;
        reported.push_back({node.key, node.prefix, node.discounted, node.total});
        return 0;
    };
    // Finishes the nodes below `prefix` on the path, each passing its count to the next
    // one up, the last one to a node at `prefix` made when there is none.
    auto close_below = [&](int prefix) {
        while (!path.empty() && path.back().prefix > prefix) {
            Node node = path.back();
            path.pop_back();
            std::uint64_t passed = finish(node);
            if (!path.empty() && path.back().prefix >= prefix) {
                path.back().discounted += passed;
                path.back().total += node.total;
            } else {
                path.push_back({network_bits(node.key, width, prefix), prefix, passed, node.total});
            }
        }
    };
    for (std::size_t at = 0; at < addresses.size(); ++at) {
        const Counted<Bits>& record = addresses[at];
        if (at > 0) {
            Bits parting = record.key ^ addresses[at - 1].key;
            close_below(leading_zeros(parting) - (static_cast<int>(sizeof(Bits)) * 8 - width));
        }
        path.push_back({record.key, width, record.count, record.count});
    }
    close_below(0);
    if (!path.empty()) finish(path.back());
    return reported;
}

// Orders heavy hitters of both families for output: by discounted count, largest first,
// then IPv4 before IPv6, address order, shorter prefix first.
template <class Bits>
void sort_heavy_hitters(std::vector<HeavyHitter<Bits>>& hitters) {
    std::sort(hitters.begin(), hitters.end(), [](const HeavyHitter<Bits>& a, const HeavyHitter<Bits>& b) {
        if (a.discounted != b.discounted) return a.discounted > b.discounted;
        if (a.key != b.key) return a.key < b.key;
        return a.prefix < b.prefix;
    });
}

}  // namespace netsift
