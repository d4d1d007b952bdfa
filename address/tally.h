// Counting addresses by network: a table of fixed-size keys that follows the distinct
// addresses, not the occurrences, and the views of the counts (by count, with the
// distinct addresses of each network, the hierarchical heavy hitters).
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

#include "address/address.h"
#include "address/bits.h"
#include "address/radix_sort.h"

namespace netsift {

// A key of one family's table and its count.
template <class Bits>
struct Counted {
    Bits key;
    std::uint64_t count;

    friend constexpr bool operator==(const Counted&, const Counted&) = default;
};

// Counts per key in one open-addressed table of fixed-size slots, a key and its count side
// by side, a count of zero marking a free slot, so that 0.0.0.0 and :: are keys like any
// other. It grows by doubling at three quarters full; nothing is allocated per key. An
// IPv4 slot is 8 bytes, a 32-bit key and a 32-bit count: a count that outgrows 32 bits
// moves to a second table of 64-bit counts, its slot left marked as moved.
template <class Bits, bool narrow = sizeof(Bits) == 4>
class CountTable {
    using SlotCount = std::conditional_t<narrow, std::uint32_t, std::uint64_t>;
    static constexpr SlotCount moved = static_cast<SlotCount>(~SlotCount{0});

public:
    CountTable() = default;
    CountTable(CountTable&&) noexcept = default;
    CountTable& operator=(CountTable&&) noexcept = default;

    // Adds `count` (1 or more) to the key's count. False when the sum would pass 2^64 - 1;
    // the count is then left as it was.
    bool add(Bits key, std::uint64_t count) {
        make_room(1);
        Slot& slot = find(key, slot_of(key));
        if (slot.count == 0) {
            slot.key = key;
            ++size_;
        }
        if constexpr (narrow) {
            if (slot.count == moved) return wide_->add(key, count);
            if (count >= moved - slot.count) {
                if (!wide_) wide_ = std::make_unique<CountTable<Bits, false>>();
                wide_->add(key, slot.count + count);
                slot.count = moved;
                return true;
            }
        } else {
            if (slot.count > UINT64_MAX - count) return false;
        }
        slot.count = static_cast<SlotCount>(slot.count + count);
        return true;
    }

    // Adds one to the count of each key: one occurrence each. The keys' slots are fetched
    // from memory together before any is looked at, so that a large table waits for
    // memory once a batch rather than once a key.
    void add_ones(const Bits* keys, std::size_t size) {
        constexpr std::size_t batch = 32;
        make_room(size);
        std::size_t slots[batch];
        for (std::size_t start = 0; start < size; start += batch) {
            std::size_t end = std::min(size, start + batch);
            for (std::size_t at = start; at < end; ++at) {
                slots[at - start] = slot_of(keys[at]);
                __builtin_prefetch(&slots_[slots[at - start]]);
            }
            for (std::size_t at = start; at < end; ++at) {
                Slot& slot = find(keys[at], slots[at - start]);
                if (slot.count == 0) {
                    slot.key = keys[at];
                    ++size_;
                } else if (slot.count >= moved - 1) {
                    add(keys[at], 1);
                    continue;
                }
                ++slot.count;
            }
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
        for (std::size_t at = 0; at < capacity_; ++at) {
            SlotCount count = slots_[at].count;
            if (count == 0) continue;
            if constexpr (narrow) {
                if (count == moved) {
                    visit(slots_[at].key, wide_->count_of(slots_[at].key));
                    continue;
                }
            }
            visit(slots_[at].key, static_cast<std::uint64_t>(count));
        }
    }

    // Every key with its count, in no order; the table is left empty, its memory freed.
    std::vector<Counted<Bits>> take() {
        std::vector<Counted<Bits>> records;
        records.reserve(size_);
        for_each([&](Bits key, std::uint64_t count) { records.push_back({key, count}); });
        *this = CountTable();
        return records;
    }

    // The same in key order.
    std::vector<Counted<Bits>> take_sorted() {
        std::vector<Counted<Bits>> scratch;
        return take_sorted(scratch);
    }
    std::vector<Counted<Bits>> take_sorted(std::vector<Counted<Bits>>& scratch) {
        std::vector<Counted<Bits>> records = take();
        radix::sort_by_digits(records, bits_in<Bits>, [](const Counted<Bits>& record) { return record.key; }, scratch);
        return records;
    }

private:
    template <class, bool>
    friend class CountTable;

    struct Slot {
        Bits key;
        SlotCount count;
    };

    std::uint64_t count_of(Bits key) const {
        std::size_t at = slot_of(key);
        while (slots_[at].key != key || slots_[at].count == 0) at = (at + 1) & (capacity_ - 1);
        return slots_[at].count;
    }

    std::size_t slot_of(Bits key) const {
        // Multiplicative hashing: the high bits of the product spread neighbouring keys.
        std::uint64_t folded = static_cast<std::uint64_t>(key);
        if constexpr (sizeof(Bits) > 8) folded ^= high_half(key) * 0x2545f4914f6cdd1dull;
        return static_cast<std::size_t>((folded * 0x9e3779b97f4a7c15ull) >> shift_);
    }

    // The key's slot, or the free slot where it belongs, probing on from `at`.
    Slot& find(Bits key, std::size_t at) {
        for (;;) {
            Slot& slot = slots_[at];
            if (slot.count == 0 || slot.key == key) return slot;
            at = (at + 1) & (capacity_ - 1);
        }
    }

    void make_room(std::size_t more) {
        while ((size_ + more) * 4 > capacity_ * 3) grow();
    }

    void grow() {
        std::size_t capacity = capacity_ == 0 ? 1024 : capacity_ * 2;
        std::unique_ptr<Slot[]> bigger = std::make_unique<Slot[]>(capacity);  // zeroed: every slot free
        int shift = 64 - std::countr_zero(capacity);
        std::swap(slots_, bigger);
        std::swap(capacity_, capacity);
        std::swap(shift_, shift);
        // The old slots move as they are, a moved mark with them.
        for (std::size_t at = 0; at < capacity; ++at) {
            if (bigger[at].count != 0) find(bigger[at].key, slot_of(bigger[at].key)) = bigger[at];
        }
    }

    std::unique_ptr<Slot[]> slots_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
    int shift_ = 64;
    std::unique_ptr<CountTable<Bits, false>> wide_;
};

// Counts per key that stay fast however many keys there are: a CountTable while the keys
// are few enough for its slots to sit in the cache, then sorted runs. Past that point a
// table waits on memory for every key; instead the keys are gathered as they come, and
// each full batch is radix sorted and merged into one key-ordered run of counts. A batch
// holds at least as many keys as the run, so each merge is paid for by the keys that
// filled the batch, and memory follows the distinct keys: the run, its merge buffer and
// the batch with its sort scratch. The run is already in key order when the counts are
// taken.
template <class Bits>
class KeyCounts {
public:
    // Adds `count` to the key's count. False when the sum would pass 2^64 - 1; the count
    // is then left as it was. Once sorting, a count of one joins the batch and another is
    // checked against the counts merged so far; a sum the batch would take past 2^64 - 1
    // stays at 2^64 - 1, as the table's does.
    bool add(Bits key, std::uint64_t count) {
        if (!sorted_) return add_to_table(key, count);
        if (count == 1) {
            add_ones(&key, 1);
            return true;
        }
        auto found = std::lower_bound(run_.begin(), run_.end(), key,
                                      [](const Counted<Bits>& record, Bits wanted) { return record.key < wanted; });
        if (found == run_.end() || found->key != key) return add_to_table(key, count);
        if (found->count > UINT64_MAX - count) return false;
        found->count += count;
        return true;
    }

    // Adds one to the count of each key: one occurrence each.
    void add_ones(const Bits* keys, std::size_t size) {
        if (!sorted_) {
            table_.add_ones(keys, size);
            if (table_.size() > table_limit) start_sorting();
            return;
        }
        if (batch_.capacity() < batch_limit()) batch_.reserve(batch_limit());
        batch_.insert(batch_.end(), keys, keys + size);
        if (batch_.size() >= batch_limit()) merge_batch();
    }

    // Adds every count of another in: counts of pieces of one input add up to the counts
    // of the whole. False as add() is, the counts that would pass left as they were.
    bool add(const KeyCounts& other) {
        bool fits = true;
        other.table_.for_each([&](Bits key, std::uint64_t count) { fits = add(key, count) && fits; });
        if (!other.batch_.empty()) add_ones(other.batch_.data(), other.batch_.size());
        if (other.run_.empty()) return fits;
        start_sorting();
        merge_batch();
        merged_.clear();
        merged_.reserve(run_.size() + other.run_.size());
        auto mine = run_.begin();
        for (const Counted<Bits>& record : other.run_) {
            while (mine != run_.end() && mine->key < record.key) merged_.push_back(*mine++);
            if (mine != run_.end() && mine->key == record.key) {
                Counted<Bits> sum = *mine++;
                if (sum.count > UINT64_MAX - record.count) {
                    fits = false;
                } else {
                    sum.count += record.count;
                }
                merged_.push_back(sum);
            } else {
                merged_.push_back(record);
            }
        }
        merged_.insert(merged_.end(), mine, run_.end());
        run_.swap(merged_);
        return fits;
    }

    bool empty() const { return table_.size() == 0 && run_.empty() && batch_.empty(); }

    // Every key with its count in key order; the counts are left empty, their memory freed.
    std::vector<Counted<Bits>> take_sorted() {
        std::vector<Counted<Bits>> scratch;
        return take_sorted(scratch);
    }
    // The same, handing over the merge buffer as `scratch` for a sort of the records: its
    // pages are in memory already.
    std::vector<Counted<Bits>> take_sorted(std::vector<Counted<Bits>>& scratch) {
        start_sorting();
        merge_batch();
        std::vector<Counted<Bits>> records = std::move(run_);
        scratch = std::move(merged_);
        *this = KeyCounts();
        return records;
    }

private:
    // Past this many keys a table's slots no longer sit in the cache.
    static constexpr std::size_t table_limit = std::size_t{1} << 16;
    static constexpr std::size_t least_batch = (std::size_t{4} << 20) / sizeof(Bits);

    std::size_t batch_limit() const { return std::max(least_batch, run_.size()); }

    // The table holds no more keys than the run, so merging it in is paid for by the keys
    // that filled it.
    bool add_to_table(Bits key, std::uint64_t count) {
        bool fits = table_.add(key, count);
        if (table_.size() > std::max(table_limit, run_.size())) start_sorting();
        return fits;
    }

    // Moves the table's keys into the run: once sorting, the table only holds keys added
    // with a count since the last merge, none of them in the run.
    void start_sorting() {
        if (table_.size() == 0 && sorted_) return;
        sorted_ = true;
        std::vector<Counted<Bits>> table = table_.take_sorted(merged_);
        if (run_.empty()) {
            run_ = std::move(table);
            return;
        }
        merged_.clear();
        merged_.reserve(run_.size() + table.size());
        std::merge(run_.begin(), run_.end(), table.begin(), table.end(), std::back_inserter(merged_),
                   [](const Counted<Bits>& a, const Counted<Bits>& b) { return a.key < b.key; });
        run_.swap(merged_);
    }

    // Sorts the batch and merges it into the run, each run of equal keys one count.
    void merge_batch() {
        if (batch_.empty()) return;
        if (table_.size() != 0) start_sorting();
        radix::sort_by_digits(batch_, bits_in<Bits>, [](Bits key) { return key; }, batch_scratch_);
        merged_.clear();
        merged_.reserve(run_.size() + batch_.size());
        auto mine = run_.begin();
        const Bits* key = batch_.data();
        const Bits* end = key + batch_.size();
        while (key != end) {
            const Bits* same = key + 1;
            while (same != end && *same == *key) ++same;
            std::uint64_t ones = static_cast<std::uint64_t>(same - key);
            while (mine != run_.end() && mine->key < *key) merged_.push_back(*mine++);
            if (mine != run_.end() && mine->key == *key) {
                // A count at 2^64 - 1 stays there, as the table leaves it.
                std::uint64_t count = mine->count;
                merged_.push_back({*key, count > UINT64_MAX - ones ? UINT64_MAX : count + ones});
                ++mine;
            } else {
                merged_.push_back({*key, ones});
            }
            key = same;
        }
        merged_.insert(merged_.end(), mine, run_.end());
        run_.swap(merged_);
        batch_.clear();
    }

    CountTable<Bits> table_;
    bool sorted_ = false;
    std::vector<Counted<Bits>> run_;     // key order, each key once
    std::vector<Counted<Bits>> merged_;  // the next run while a merge builds it
    std::vector<Bits> batch_;            // keys of one occurrence each, in the order added
    std::vector<Bits> batch_scratch_;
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

    bool empty() const { return ipv4.empty() && ipv6.empty(); }

    KeyCounts<std::uint32_t> ipv4;
    KeyCounts<uint128> ipv6;

private:
    int ipv4_prefix_;
    int ipv6_prefix_;
};

// Sorts key-ordered records by count, largest first, ties staying in key order.
template <class Record>
void sort_by_count(std::vector<Record>& records, std::vector<Record>& scratch) {
    radix::sort_by_digits(records, 64, [](const Record& record) { return UINT64_MAX - record.count; }, scratch);
}
template <class Record>
void sort_by_count(std::vector<Record>& records) {
    std::vector<Record> scratch;
    sort_by_count(records, scratch);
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
