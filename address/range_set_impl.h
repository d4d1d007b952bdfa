// The templates of range_set.h that serve other types or callers; included at its end,
// not on its own. What serves the set itself is in range_set.cc.
#pragma once

#include <algorithm>

#include "address/bits.h"

namespace netsift {

namespace range_detail {

// Whether `next`, which begins no earlier than `run`, overlaps or touches it, so that the
// two are one range; a range that reaches the top swallows all after it.
template <class Bits>
constexpr bool joins(const Range<Bits>& run, const Range<Bits>& next) {
    return run.last == static_cast<Bits>(~Bits{0}) || next.first <= run.last + 1;
}

// Joins a range to the last of the sorted, joined ranges up to `end`, none of which begins
// after it, when they overlap or touch; else it comes after them. Returns the new end.
template <class Bits>
Range<Bits>* append_joined(Range<Bits>* begin, Range<Bits>* end, const Range<Bits>& range) {
    if (end != begin) {
        Range<Bits>& last = end[-1];
        if (joins(last, range)) {
            last.last = std::max(last.last, range.last);
            return end;
        }
    }
    *end = range;
    return end + 1;
}

// Calls shared(range) for each range both normalized lists hold, in address order.
template <class Bits, class Shared>
void for_each_common(std::span<const Range<Bits>> a, std::span<const Range<Bits>> b, Shared&& shared) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        Bits first = std::max(a[i].first, b[j].first);
        Bits last = std::min(a[i].last, b[j].last);
        if (first <= last) shared(Range<Bits>{first, last});
        // The range that ends first can meet nothing further.
        if (a[i].last < b[j].last) {
            ++i;
        } else {
            ++j;
        }
    }
}

}  // namespace range_detail

template <class Bits>
int largest_block_at(Bits first, Bits last, int width) {
    Bits span = static_cast<Bits>(last - first);
    // Bounded by the alignment of first and by the addresses left, span + 1 (which is
    // 2^width when span is all ones).
    int by_alignment = first == 0 ? width : std::min(width, trailing_zeros(first));
    int by_size = span == low_ones<Bits>(width) ? width : highest_bit(static_cast<Bits>(span + 1));
    return std::min(by_alignment, by_size);
}

template <class Bits, class Emit>
void for_each_block(Range<Bits> range, int width, Emit&& emit) {
    Bits first = range.first;
    for (;;) {
        int host_bits = largest_block_at(first, range.last, width);
        emit(first, width - host_bits);
        Bits block_last = static_cast<Bits>(first | low_ones<Bits>(host_bits));
        if (block_last == range.last) return;
        first = static_cast<Bits>(block_last + 1);
    }
}

}  // namespace netsift
