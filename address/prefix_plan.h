// Blocks of chosen prefix lengths: hash-based firewall sets pay per distinct length, so a
// set may be written with fewer lengths (or none shorter than a bound) for more entries.
// Every plan covers exactly the addresses of the ranges it is given.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "address/address.h"
#include "address/bits.h"
#include "address/range_set.h"

namespace netsift {

// For each prefix length 0 to the family's width, the length its blocks are written at:
// the shortest allowed length at least as long. A block of /P written at /Q > P becomes
// 2^(Q-P) blocks. The full length is always allowed, so every block has a place.
class PrefixPlan {
public:
    // Every length allowed: the shortest list of CIDRs.
    explicit PrefixPlan(Family family);

    Family family() const { return family_; }
    int width() const { return bit_width(family_); }
    bool allows(int length) const { return written_as_[static_cast<std::size_t>(length)] == length; }
    int written_as(int length) const { return written_as_[static_cast<std::size_t>(length)]; }

    // Takes the length out of the allowed ones; the full length stays.
    void disallow(int length);
    // Allows only lengths of at least `shortest`.
    void disallow_below(int shortest);
    // Allows only the lengths of `keep` (and the full length) among those allowed now.
    void keep_only(std::span<const int> keep);

    friend bool operator==(const PrefixPlan&, const PrefixPlan&) = default;

private:
    void settle();

    Family family_;
    std::array<std::uint8_t, 129> written_as_{};
};

// The number of blocks of each prefix length in the shortest CIDR list of one family of a set.
struct BlockCounts {
    std::array<std::uint64_t, 129> of_length{};
};

BlockCounts count_blocks(const RangeSet& set, Family family);
// The same for any ranges of one family, sorted and apart.
BlockCounts count_blocks(std::span<const Range<std::uint32_t>> ranges);
BlockCounts count_blocks(std::span<const Range<uint128>> ranges);

// The number of entries the plan writes for these counts; saturates at the top of uint128.
uint128 planned_entries(const PrefixPlan& plan, const BlockCounts& counts);

// Fewer distinct lengths for at most `percent` more entries than `plan` writes: the fewest
// lengths within the allowance and, among plans with as many, the fewest entries; on equal
// entries the plan keeping the longer lengths. A dropped length is written at the next
// longer length kept, never at one that holds nothing.
PrefixPlan reduce_lengths(const PrefixPlan& plan, const BlockCounts& counts, std::uint32_t percent);

// The distinct lengths the plan writes for these counts.
int distinct_lengths(const PrefixPlan& plan, const BlockCounts& counts);

// Calls emit(first, prefix) for each block the plan writes for one range, in address
// order; emit returns false to stop, and then so does this.
template <class Bits, class Emit>
bool for_each_planned_block(Range<Bits> range, const PrefixPlan& plan, Emit&& emit) {
    constexpr int width = bits_in<Bits>;
    bool going = true;
    for_each_block(range, width, [&](Bits first, int prefix) {
        if (!going) return;
        int written = plan.written_as(prefix);
        if (written == prefix) {
            going = emit(first, prefix);
            return;
        }
        // 2^(written - prefix) pieces a step of 2^(width - written) apart; written > prefix >= 0,
        // so the step fits in Bits.
        Bits step = static_cast<Bits>(Bits{1} << (width - written));
        Bits last_piece = static_cast<Bits>((first | low_ones<Bits>(width - prefix)) - (step - 1));
        for (Bits piece = first;; piece = static_cast<Bits>(piece + step)) {
            if (!emit(piece, written)) {
                going = false;
                return;
            }
            if (piece == last_piece) return;
        }
    });
    return going;
}

// The blocks for_each_planned_block writes for each range of a list, in order, one at a
// time when asked: two lists walked side by side (a set's old and new blocks) need no
// list of blocks.
template <class Bits>
class PlannedBlocks {
public:
    PlannedBlocks(std::span<const Range<Bits>> ranges, const PrefixPlan& plan) : ranges_(ranges), plan_(plan) {}

    // The next block; false after the last.
    bool next(Bits& first, int& prefix) {
        constexpr int width = bits_in<Bits>;
        if (!in_block_) {
            if (range_ == ranges_.size()) return false;
            if (!in_range_) {
                position_ = ranges_[range_].first;
                in_range_ = true;
            }
            // The largest block at the position, as for_each_block finds it.
            int host_bits = largest_block_at(position_, ranges_[range_].last, width);
            written_ = plan_.written_as(width - host_bits);
            block_last_ = static_cast<Bits>(position_ | low_ones<Bits>(host_bits));
            in_block_ = true;
        }
        first = position_;
        prefix = written_;
        index_ = range_;
        Bits piece_last = static_cast<Bits>(position_ | low_ones<Bits>(width - written_));
        if (piece_last != block_last_) {
            position_ = static_cast<Bits>(piece_last + 1);
            return true;
        }
        in_block_ = false;
        if (block_last_ == ranges_[range_].last) {
            in_range_ = false;
            ++range_;
        } else {
            position_ = static_cast<Bits>(block_last_ + 1);
        }
        return true;
    }
    // The index of the range the last block came from.
    std::size_t range_index() const { return index_; }

private:
    std::span<const Range<Bits>> ranges_;
    const PrefixPlan& plan_;
    std::size_t range_ = 0;
    std::size_t index_ = 0;
    bool in_range_ = false;
    bool in_block_ = false;
    Bits position_ = 0;
    Bits block_last_ = 0;
    int written_ = 0;
};

}  // namespace netsift
