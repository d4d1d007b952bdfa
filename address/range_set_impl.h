// The templates of range_set.h; included at its end, not on its own.
#pragma once

#include <algorithm>
#include <bit>

namespace netsift {

namespace range_detail {

inline int trailing_zeros(std::uint32_t value) { return std::countr_zero(value); }
inline int trailing_zeros(uint128 value) {
    std::uint64_t low = low_half(value);
    if (low != 0) return std::countr_zero(low);
    return 64 + std::countr_zero(high_half(value));
}
inline int leading_zeros(std::uint32_t value) { return std::countl_zero(value); }
inline int leading_zeros(uint128 value) {
    std::uint64_t high = high_half(value);
    if (high != 0) return std::countl_zero(high);
    return 64 + std::countl_zero(low_half(value));
}
inline constexpr int bits_of(std::uint32_t) { return 32; }
inline constexpr int bits_of(uint128) { return 128; }

// The ones of the low `count` bits, count from 0 to the type's width.
template <class Bits>
constexpr Bits low_ones(int count) {
    return count >= bits_of(Bits{}) ? static_cast<Bits>(~Bits{0})
                                    : static_cast<Bits>((Bits{1} << count) - 1);
}

// Sorts by first address. A long list is first dealt, in place, into 2^12 buckets by the 12 bits
// below the prefix all its addresses share, then each bucket is sorted on its own: spread
// addresses leave each bucket a few hundred, and a clustered list costs one sort as before.
// With 2^12 buckets the places being filled stay in cache while the list is dealt, which
// made merge of a million spread entries about twice as quick as with 2^16.
template <class Bits>
void sort_by_first(std::span<Range<Bits>> ranges) {
    auto by_first = [](const Range<Bits>& a, const Range<Bits>& b) { return a.first < b.first; };
    constexpr std::size_t bucket_bits = 12;
    if (ranges.size() < (std::size_t{1} << bucket_bits) / 4) {
        std::sort(ranges.begin(), ranges.end(), by_first);
        return;
    }
    Bits low = ranges[0].first;
    Bits high = low;
    for (const Range<Bits>& range : ranges) {
        low = std::min(low, range.first);
        high = std::max(high, range.first);
    }
    if (low == high) return;
    // (first - low) >> shift keeps the order and is below 2^16, as high - low < 2^(top + 1).
    int top = bits_of(Bits{}) - 1 - leading_zeros(static_cast<Bits>(high ^ low));
    int shift = std::max(0, top + 1 - static_cast<int>(bucket_bits));
    auto bucket_of = [low, shift](Bits first) { return static_cast<std::size_t>((first - low) >> shift); };

    std::vector<std::size_t> starts((std::size_t{1} << bucket_bits) + 1, 0);
    for (const Range<Bits>& range : ranges) ++starts[bucket_of(range.first) + 1];
    for (std::size_t bucket = 1; bucket < starts.size(); ++bucket) starts[bucket] += starts[bucket - 1];
    // Dealt in place: each range taken out goes to the next free place of its bucket, and
    // the range found there moves on in turn, until one belongs where the cycle began.
    std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
    for (std::size_t bucket = 0; bucket + 1 < starts.size(); ++bucket) {
        while (next[bucket] < starts[bucket + 1]) {
            Range<Bits> moving = ranges[next[bucket]];
            for (std::size_t target = bucket_of(moving.first); target != bucket; target = bucket_of(moving.first)) {
                std::swap(moving, ranges[next[target]++]);
            }
            ranges[next[bucket]++] = moving;
        }
    }
    for (std::size_t bucket = 0; bucket + 1 < starts.size(); ++bucket) {
        if (starts[bucket + 1] - starts[bucket] > 1) {
            std::sort(ranges.begin() + static_cast<std::ptrdiff_t>(starts[bucket]),
                      ranges.begin() + static_cast<std::ptrdiff_t>(starts[bucket + 1]), by_first);
        }
    }
}


// Joins the ranges, sorted by first address, that overlap or touch.
template <class Bits>
void join_sorted(std::vector<Range<Bits>>& ranges) {
    if (ranges.empty()) return;
    constexpr Bits top = static_cast<Bits>(~Bits{0});
    std::size_t kept = 0;
    for (std::size_t index = 1; index < ranges.size(); ++index) {
        Range<Bits>& current = ranges[kept];
        const Range<Bits>& next = ranges[index];
        // Touching counts as overlapping; a range that reaches the top swallows the rest.
        if (current.last == top || next.first <= current.last + 1) {
            current.last = std::max(current.last, next.last);
        } else {
            ranges[++kept] = next;
        }
    }
    ranges.resize(kept + 1);
}

// Sorts the ranges and joins those that overlap or touch.
template <class Bits>
void normalize(std::vector<Range<Bits>>& ranges) {
    sort_by_first(std::span<Range<Bits>>(ranges));
    join_sorted(ranges);
}

// The same for a list whose first `joined` ranges already are: only the rest is sorted,
// then merged with them, so a list joined again and again is sorted about once.
template <class Bits>
void normalize_after(std::vector<Range<Bits>>& ranges, std::size_t joined) {
    auto middle = ranges.begin() + static_cast<std::ptrdiff_t>(joined);
    sort_by_first(std::span<Range<Bits>>(middle, ranges.end()));
    std::inplace_merge(ranges.begin(), middle, ranges.end(),
                       [](const Range<Bits>& a, const Range<Bits>& b) { return a.first < b.first; });
    join_sorted(ranges);
}

// The per-family passes below take and give lists in the form of a RangeSet.
template <class Bits>
std::vector<Range<Bits>> subtract(std::span<const Range<Bits>> from, std::span<const Range<Bits>> taken) {
    std::vector<Range<Bits>> result;
    result.reserve(from.size());
    std::size_t next_taken = 0;
    for (Range<Bits> piece : from) {
        // Skip what lies wholly below the piece; it cannot touch any later piece either.
        while (next_taken < taken.size() && taken[next_taken].last < piece.first) ++next_taken;
        std::size_t cut = next_taken;
        bool left = true;
        while (cut < taken.size() && taken[cut].first <= piece.last) {
            const Range<Bits>& hole = taken[cut];
            //   piece:  |---------------|
            //   hole:        |-----|         keeps the part below the hole
            if (hole.first > piece.first) result.push_back({piece.first, static_cast<Bits>(hole.first - 1)});
            if (hole.last >= piece.last) {
                left = false;
                break;
            }
            piece.first = static_cast<Bits>(hole.last + 1);
            ++cut;
        }
        if (left) result.push_back(piece);
    }
    return result;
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

template <class Bits>
std::vector<Range<Bits>> intersect(std::span<const Range<Bits>> a, std::span<const Range<Bits>> b) {
    std::vector<Range<Bits>> result;
    for_each_common(a, b, [&](Range<Bits> range) { result.push_back(range); });
    return result;
}

template <class Bits>
bool contains(std::span<const Range<Bits>> normalized, Bits address) {
    auto after = std::upper_bound(normalized.begin(), normalized.end(), address,
                                  [](Bits value, const Range<Bits>& range) { return value < range.first; });
    return after != normalized.begin() && address <= (after - 1)->last;
}

template <class Bits>
AddressCount count_addresses(std::span<const Range<Bits>> normalized) {
    AddressCount total;
    for (const Range<Bits>& range : normalized) total = total + count_from_to(range.first, range.last);
    return total;
}

}  // namespace range_detail

namespace range_detail {

// Joins the list when it has reached `join_at`; what is left is the joined part, and the
// next mark is twice as long.
template <class Bits>
void join_when_doubled(std::vector<Range<Bits>>& ranges, std::size_t& joined, std::size_t& join_at,
                       std::size_t first_join) {
    if (ranges.size() < join_at) return;
    std::size_t before = ranges.size();
    normalize_after(ranges, joined);
    joined = ranges.size();
    // Distinct ranges gain nothing by joining: then the next join waits four times as long.
    join_at = std::max(first_join, (4 * joined > 3 * before ? 4 : 2) * joined);
}

}  // namespace range_detail

inline void RangeSetBuilder::add(const AddressRange& range) {
    bool join = order_ == Order::joined_as_they_come;
    if (range.family == Family::ipv4) {
        ipv4_.push_back({static_cast<std::uint32_t>(range.first), static_cast<std::uint32_t>(range.last)});
        if (join) range_detail::join_when_doubled(ipv4_, ipv4_joined_, ipv4_join_at_, first_join);
    } else {
        ipv6_.push_back({range.first, range.last});
        if (join) range_detail::join_when_doubled(ipv6_, ipv6_joined_, ipv6_join_at_, first_join);
    }
}

inline RangeSet RangeSetBuilder::build() {
    range_detail::normalize_after(ipv4_, ipv4_joined_);
    range_detail::normalize_after(ipv6_, ipv6_joined_);
    ipv4_joined_ = ipv6_joined_ = 0;
    ipv4_join_at_ = ipv6_join_at_ = first_join;
    return {std::move(ipv4_), std::move(ipv6_)};
}

inline bool RangeSet::contains(Address address) const {
    if (address.family == Family::ipv4) {
        return range_detail::contains<std::uint32_t>(ipv4_, static_cast<std::uint32_t>(address.bits));
    }
    return range_detail::contains<uint128>(ipv6_, address.bits);
}

inline AddressCount RangeSet::count(Family family) const {
    return family == Family::ipv4 ? range_detail::count_addresses<std::uint32_t>(ipv4_)
                                  : range_detail::count_addresses<uint128>(ipv6_);
}

inline RangeSet subtract(const RangeSet& from, const RangeSet& taken) {
    return {range_detail::subtract<std::uint32_t>(from.ipv4_, taken.ipv4_),
            range_detail::subtract<uint128>(from.ipv6_, taken.ipv6_)};
}

inline RangeSet intersect(const RangeSet& a, const RangeSet& b) {
    return {range_detail::intersect<std::uint32_t>(a.ipv4_, b.ipv4_), range_detail::intersect<uint128>(a.ipv6_, b.ipv6_)};
}

inline std::optional<Network> single_block(AddressRange range) {
    uint128 span = range.last - range.first;
    // 2^k addresses, k bits of span set, starting on a multiple of 2^k.
    if ((span & (span + 1)) != 0 || (range.first & span) != 0) return std::nullopt;
    return Network{{range.family, range.first}, bit_width(range.family) - bit_width(span)};
}

template <class Bits, class Emit>
void for_each_block(Range<Bits> range, int width, Emit&& emit) {
    using range_detail::low_ones;
    Bits first = range.first;
    for (;;) {
        Bits span = static_cast<Bits>(range.last - first);
        // The largest block that starts at `first`: bounded by the alignment of first and
        // by the addresses left, span + 1 (which is 2^width when span is all ones).
        int by_alignment = first == 0 ? width : std::min(width, range_detail::trailing_zeros(first));
        int by_size = span == low_ones<Bits>(width)
                          ? width
                          : range_detail::bits_of(Bits{}) - 1 - range_detail::leading_zeros(static_cast<Bits>(span + 1));
        int host_bits = std::min(by_alignment, by_size);
        emit(first, width - host_bits);
        Bits block_last = static_cast<Bits>(first | low_ones<Bits>(host_bits));
        if (block_last == range.last) return;
        first = static_cast<Bits>(block_last + 1);
    }
}

}  // namespace netsift
