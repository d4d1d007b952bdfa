// Sorting ranges by their first address as fixed-size keys: one pass deals them into 2^11
// buckets by the top digit of the bits they differ in, then each bucket, small enough to
// stay in the cache, is sorted least significant digit first on the bits below.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "address/uint128.h"

namespace netsift {
template <class Bits>
struct Range;
}  // namespace netsift

namespace netsift::radix {

inline constexpr int digit_bits = 11;
inline constexpr std::size_t digit_count = std::size_t{1} << digit_bits;
using Counts = std::array<std::size_t, digit_count>;

inline int highest_bit(std::uint32_t value) { return 31 - std::countl_zero(value); }
inline int highest_bit(uint128 value) {
    std::uint64_t high = high_half(value);
    return high != 0 ? 127 - std::countl_zero(high) : 63 - std::countl_zero(low_half(value));
}

// The top digit of a key is (first - low) >> shift: below 2^11 and in the keys' order for
// every first in [low, high]; the bits below the shift are left to the buckets.
template <class Bits>
struct TopDigit {
    Bits low = 0;
    int shift = 0;

    TopDigit() = default;
    TopDigit(Bits lowest, Bits highest) : low(lowest) {
        if (lowest != highest) shift = std::max(0, highest_bit(static_cast<Bits>(highest ^ lowest)) + 1 - digit_bits);
    }
    std::size_t of(Bits first) const { return static_cast<std::size_t>((first - low) >> shift); }
};

// The lowest and highest first address of a list that is not empty.
template <class Bits>
std::pair<Bits, Bits> first_bounds(std::span<const Range<Bits>> ranges) {
    Bits low = ranges[0].first;
    Bits high = low;
    for (const Range<Bits>& range : ranges) {
        low = std::min(low, range.first);
        high = std::max(high, range.first);
    }
    return {low, high};
}

template <class Bits>
void count_top(std::span<const Range<Bits>> ranges, const TopDigit<Bits>& top, Counts& counts) {
    for (const Range<Bits>& range : ranges) ++counts[top.of(range.first)];
}

// Moves each range to next[its bucket], the next free place of that bucket in `out`.
template <class Bits>
void deal_top(std::span<const Range<Bits>> ranges, const TopDigit<Bits>& top, Counts& next, Range<Bits>* out) {
    for (const Range<Bits>& range : ranges) out[next[top.of(range.first)]++] = range;
}

// Sorts one bucket whose keys differ only in the low `bits` bits of first - low: the
// ranges stand in `from` and end sorted in `to` (same size); `from` is scratch after.
template <class Bits>
void sort_bucket(std::span<Range<Bits>> from, std::span<Range<Bits>> to, Bits low, int bits) {
    auto by_first = [](const Range<Bits>& a, const Range<Bits>& b) { return a.first < b.first; };
    std::size_t size = from.size();
    if (size < 64 || bits == 0) {
        std::copy(from.begin(), from.end(), to.begin());
        if (bits != 0) std::sort(to.begin(), to.end(), by_first);
        return;
    }
    // Digits of at most 11 bits each, as few as cover the bits; one pass counts them all,
    // and a digit every range shares is skipped.
    int passes = (bits + digit_bits - 1) / digit_bits;
    int width = (bits + passes - 1) / passes;
    std::size_t mask = (std::size_t{1} << width) - 1;
    thread_local std::vector<std::size_t> counts;
    counts.assign(static_cast<std::size_t>(passes) << width, 0);
    for (const Range<Bits>& range : from) {
        Bits key = static_cast<Bits>(range.first - low);
        for (int pass = 0; pass < passes; ++pass) {
            ++counts[(static_cast<std::size_t>(pass) << width) + (static_cast<std::size_t>(key >> (pass * width)) & mask)];
        }
    }
    Range<Bits>* source = from.data();
    Range<Bits>* target = to.data();
    for (int pass = 0; pass < passes; ++pass) {
        std::size_t* digit = counts.data() + (static_cast<std::size_t>(pass) << width);
        std::size_t shared = static_cast<std::size_t>(static_cast<Bits>(source[0].first - low) >> (pass * width)) & mask;
        if (digit[shared] == size) continue;
        std::size_t sum = 0;
        for (std::size_t value = 0; value <= mask; ++value) {
            std::size_t here = digit[value];
            digit[value] = sum;
            sum += here;
        }
        for (std::size_t index = 0; index < size; ++index) {
            const Range<Bits>& range = source[index];
            Bits key = static_cast<Bits>(range.first - low);
            target[digit[static_cast<std::size_t>(key >> (pass * width)) & mask]++] = range;
        }
        std::swap(source, target);
    }
    if (source != to.data()) std::memcpy(static_cast<void*>(to.data()), source, size * sizeof(Range<Bits>));
}

// Where each bucket starts once dealt: counts turned into running sums, one entry more.
inline std::vector<std::size_t> bucket_starts(const Counts& counts) {
    std::vector<std::size_t> starts(digit_count + 1, 0);
    for (std::size_t bucket = 0; bucket < digit_count; ++bucket) starts[bucket + 1] = starts[bucket] + counts[bucket];
    return starts;
}

// Sorts by first address; ranges with the same first address in any order.
template <class Bits>
void sort_by_first(std::vector<Range<Bits>>& ranges) {
    if (ranges.size() < 256) {
        std::sort(ranges.begin(), ranges.end(),
                  [](const Range<Bits>& a, const Range<Bits>& b) { return a.first < b.first; });
        return;
    }
    std::span<const Range<Bits>> all(ranges);
    auto [low, high] = first_bounds(all);
    if (low == high) return;
    TopDigit<Bits> top(low, high);
    Counts counts{};
    count_top(all, top, counts);
    std::vector<std::size_t> starts = bucket_starts(counts);
    std::vector<Range<Bits>> scratch(ranges.size());
    Counts next;
    std::copy(starts.begin(), starts.end() - 1, next.begin());
    deal_top(all, top, next, scratch.data());
    for (std::size_t bucket = 0; bucket < digit_count; ++bucket) {
        std::size_t begin = starts[bucket];
        std::size_t size = starts[bucket + 1] - begin;
        if (size == 0) continue;
        sort_bucket(std::span<Range<Bits>>(scratch.data() + begin, size),
                    std::span<Range<Bits>>(ranges.data() + begin, size), low, top.shift);
    }
}

}  // namespace netsift::radix
