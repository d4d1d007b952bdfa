// Counts per key in a table of fixed-size slots that follows the distinct keys, not the
// occurrences: the table of one family's addresses or networks while they are few.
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
        for_each_slot(keys, size, [&](std::size_t at, Slot& slot) {
            if (slot.count == 0) {
                slot.key = keys[at];
                ++size_;
            } else if (slot.count >= moved - 1) {
                add(keys[at], 1);
                return;
            }
            ++slot.count;
        });
    }

    // Adds weights[at] to the count of keys[at], for each, the slots fetched together as
    // add_ones fetches them; a weight of 0 adds no key. The caller keeps every sum within
    // 2^64 - 1.
    void add_weighted(const Bits* keys, const std::uint64_t* weights, std::size_t size) {
        for_each_slot(keys, size, [&](std::size_t at, Slot& slot) {
            std::uint64_t weight = weights[at];
            if (weight == 0) return;  // a free slot's mark is no count
            if constexpr (narrow) {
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

}  // namespace netsift
