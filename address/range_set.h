// Sets of addresses as sorted, minimal lists of ranges: one sort to build, then linear
// passes for union, intersection and difference; blocks (CIDRs) only at the end.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "address/address.h"

namespace netsift {

// Inclusive, first <= last, in one family's integer: std::uint32_t for IPv4 keeps a
// million ranges in 8 MB, uint128 serves IPv6.
template <class Bits>
struct Range {
    Bits first;
    Bits last;

    friend constexpr bool operator==(const Range&, const Range&) = default;
};

using Ipv4Range = Range<std::uint32_t>;
using Ipv6Range = Range<uint128>;

// Both families of one set, each list normalized once built.
struct RangeLists {
    std::vector<Ipv4Range> ipv4;
    std::vector<Ipv6Range> ipv6;

    void add(const AddressRange& range);
};

// Sorts the ranges and joins those that overlap or touch: the shortest sorted list of
// the same addresses, with a gap between each range and the next.
template <class Bits>
void normalize(std::vector<Range<Bits>>& ranges);
void normalize(RangeLists& lists);

// The addresses of `from` that are not in `taken`; both normalized, and so is the result.
template <class Bits>
std::vector<Range<Bits>> subtract(std::span<const Range<Bits>> from, std::span<const Range<Bits>> taken);

// The addresses in both; both normalized, and so is the result.
template <class Bits>
std::vector<Range<Bits>> intersect(std::span<const Range<Bits>> a, std::span<const Range<Bits>> b);

// Both families of normalized lists at once.
RangeLists subtract(const RangeLists& from, const RangeLists& taken);
RangeLists intersect(const RangeLists& a, const RangeLists& b);

// Whether a normalized list holds the address: one binary search.
template <class Bits>
bool contains(std::span<const Range<Bits>> normalized, Bits address);

// The number of addresses of a normalized list.
template <class Bits>
AddressCount count_addresses(std::span<const Range<Bits>> normalized);

// Calls emit(first, prefix) for each block of the shortest list of CIDR blocks that
// covers the range exactly, in address order; `width` is the family's bit width.
template <class Bits, class Emit>
void for_each_block(Range<Bits> range, int width, Emit&& emit);

}  // namespace netsift

#include "address/range_set_impl.h"
