// Counts per key in a table of fixed-size slots that follows the distinct keys, not the
// occurrences: the table of one family's addresses or networks while they are few, exact
// to 2^128 - 1 with the rare large count moved aside.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "address/bits.h"
#include "address/radix_sort.h"
#include "address/uint128.h"

namespace netsift {

// A key of one family's table and its count: the count itself below 2^64 - 1, else
// `moved_count`, the count then kept with the records (CountedRecords::wide).
template <class Bits>
struct Counted {
    Bits key;
    std::uint64_t count;

    friend constexpr bool operator==(const Counted&, const Counted&) = default;
};

inline constexpr std::uint64_t moved_count = ~std::uint64_t{0};

template <class Bits>
struct CountedRecords;

// The count of a slot: a 32-bit count beside an IPv4 key fills the slot's 8 bytes, a
// 64-bit count beside a wider key fills the room its alignment leaves.
template <class Bits>
using SlotCountOf = std::conditional_t<sizeof(Bits) == 4, std::uint32_t, std::uint64_t>;

// Counts per key in one open-addressed table of fixed-size slots, a key and its count side
// by side, a count of zero marking a free slot, so that 0.0.0.0 and :: are keys like any
// other. It grows by doubling at three quarters full; nothing is allocated per key. A
// count that outgrows its slot's type moves to a second table of the next wider counts
// (32, 64, then 128 bits), its slot left marked as moved: counts are exact to 2^128 - 1
// while the common one costs the slot it always did. The caller keeps every count within
// 2^128 - 1, as a total of everything counted that fits bounds them (add_to_total).
template <class Bits, class SlotCount = SlotCountOf<Bits>>
class CountTable {
    static constexpr bool widest = std::is_same_v<SlotCount, Count>;
    static constexpr SlotCount moved = static_cast<SlotCount>(~SlotCount{0});
    using Wider = std::conditional_t<sizeof(SlotCount) == 4, std::uint64_t, Count>;
    using WideTable = CountTable<Bits, Wider>;

public:
    CountTable() = default;
    CountTable(CountTable&&) noexcept = default;
    CountTable& operator=(CountTable&&) noexcept = default;

    // Adds `count` (1 or more) to the key's count.
    void add(Bits key, Count count) {
        make_room(1);
        Slot& slot = find(key, slot_of(key));
        if (slot.count == 0) {
            slot.key = key;
            ++size_;
        }
        if constexpr (!widest) {
            if (slot.count == moved) return wide().add(key, count);
            if (count >= moved - slot.count) {
                wide().add(key, count + slot.count);
                slot.count = moved;
                return;
            }
        }
        slot.count = static_cast<SlotCount>(slot.count + count);
    }

    // Adds one to the count of each key: one occurrence each. The keys' slots are fetched
    // from memory together before any is looked at, so that a large table waits for
    // memory once a batch rather than once a key. A slot moved already, or one the
    // occurrence fills, goes the long way.
    void add_ones(const Bits* keys, std::size_t size) {
        for_each_slot(keys, size, [&](std::size_t at, Slot& slot) {
            if (slot.count == 0) {
                slot.key = keys[at];
                ++size_;
            } else if (!widest && slot.count >= moved - 1) {
                add(keys[at], 1);
                return;
            }
            ++slot.count;
        });
    }

    // Adds weights[at] to the count of keys[at], for each, the slots fetched together as
    // add_ones fetches them; a weight of 0 adds no key.
    void add_weighted(const Bits* keys, const std::uint64_t* weights, std::size_t size) {
        for_each_slot(keys, size, [&](std::size_t at, Slot& slot) {
            std::uint64_t weight = weights[at];
            if (weight == 0) return;  // a free slot's mark is no count
            if constexpr (!widest) {
                // A count that moves to the wide table, or is there already, goes the long way.
                if (slot.count == moved || weight >= moved - slot.count) {
                    add(keys[at], weight);
                    return;
                }
            }
            if (slot.count == 0) {
                slot.key = keys[at];
                ++size_;
            }
            slot.count = static_cast<SlotCount>(slot.count + weight);
        });
    }

    // Adds every count of another table in: partial tables of pieces of one input add up
    // to the table of the whole.
    void add(const CountTable& other) {
        other.for_each([&](Bits key, Count count) { add(key, count); });
    }

    std::size_t size() const { return size_; }

    // visit(key, count) for each key, in no order.
    template <class Visit>
    void for_each(Visit&& visit) const {
        for (std::size_t at = 0; at < capacity_; ++at) {
            SlotCount count = slots_[at].count;
            if (count == 0) continue;
            if constexpr (!widest) {
                if (count == moved) {
                    visit(slots_[at].key, wide_->count_of(slots_[at].key));
                    continue;
                }
            }
            visit(slots_[at].key, Count{count});
        }
    }

    // The key's count, 0 for a key never added.
    Count count_of(Bits key) const {
        if (size_ == 0) return 0;
        for (std::size_t at = slot_of(key);; at = (at + 1) & (capacity_ - 1)) {
            const Slot& slot = slots_[at];
            if (slot.count == 0) return 0;
            if (slot.key != key) continue;
            if constexpr (!widest) {
                if (slot.count == moved) return wide_->count_of(key);
            }
            return slot.count;
        }
    }

    // Every key with its count, in no order; the table is left empty, its memory freed.
    CountedRecords<Bits> take() {
        CountedRecords<Bits> taken;
        taken.records.reserve(size_);
        for_each([&](Bits key, Count count) { taken.records.push_back(taken.record(key, count)); });
        *this = CountTable();
        return taken;
    }

    // The same in key order.
    CountedRecords<Bits> take_sorted() {
        std::vector<Counted<Bits>> scratch;
        return take_sorted(scratch);
    }
    CountedRecords<Bits> take_sorted(std::vector<Counted<Bits>>& scratch) {
        CountedRecords<Bits> taken = take();
        radix::sort_by_digits(taken.records, bits_in<Bits>, [](const Counted<Bits>& record) { return record.key; },
                              scratch);
        return taken;
    }

private:
    template <class, class>
    friend class CountTable;

    struct Slot {
        Bits key;
        SlotCount count;
    };

    // Calls each(at, slot) with the slot of keys[at], or the free one where it belongs,
    // for each key in turn, room made for all of them first: the slots of 32 keys at a
    // time are fetched from memory before any of them is looked at. A call may add its key
    // through add(), which the room made keeps from growing the table.
    template <class Each>
    void for_each_slot(const Bits* keys, std::size_t size, Each&& each) {
        constexpr std::size_t batch = 32;
        make_room(size);
        std::size_t slots[batch];
        for (std::size_t start = 0; start < size; start += batch) {
            std::size_t end = std::min(size, start + batch);
            for (std::size_t at = start; at < end; ++at) {
                slots[at - start] = slot_of(keys[at]);
                __builtin_prefetch(&slots_[slots[at - start]]);
            }
            for (std::size_t at = start; at < end; ++at) each(at, find(keys[at], slots[at - start]));
        }
    }

    WideTable& wide() {
        if (!wide_) wide_ = std::make_unique<WideTable>();
        return *wide_;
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
    // The counts moved out of this table's slots; the widest table moves none.
    std::unique_ptr<std::conditional_t<widest, CountTable, WideTable>> wide_;
};

// Records of counts taken from a table or a run, with the counts that passed 2^64 - 2
// kept beside them: a record holds `moved_count` for each of these, so that a record is
// the 16 bytes of an IPv4 key and a 64-bit count however large the counts grow.
template <class Bits>
struct CountedRecords {
    std::vector<Counted<Bits>> records;
    CountTable<Bits, Count> wide;

    Count count(const Counted<Bits>& record) const {
        return record.count == moved_count ? wide.count_of(record.key) : record.count;
    }
    // Whether any count passed 2^64 - 2: else every record's count is its own.
    bool any_wide() const { return wide.size() != 0; }

    // The sum of every record's count; the caller's total bounds it.
    Count total() const {
        if (any_wide()) {
            Count sum = 0;
            for (const Counted<Bits>& record : records) sum += count(record);
            return sum;
        }
        std::uint64_t low = 0;
        std::uint64_t carried = 0;
        for (const Counted<Bits>& record : records) carried += __builtin_add_overflow(low, record.count, &low);
        return make_uint128(carried, low);
    }

    // The record of a key and its count, the count kept beside when it needs to be.
    Counted<Bits> record(Bits key, Count count) {
        if (count < moved_count) return {key, low_half(count)};
        wide.add(key, count);
        return {key, moved_count};
    }
};

}  // namespace netsift
