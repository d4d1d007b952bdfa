// Sets of addresses as sorted, minimal lists of ranges: one sort to build, then linear
// passes for union, intersection and difference; blocks (CIDRs) only at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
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

class RangeSet;

// Collects the ranges of a set as they come, in any order, overlapping or not; build()
// sorts and joins them. On the way, a family's list is sorted and joined whenever it has
// doubled since it last was, so that memory follows the distinct ranges, not the lines
// (a hundred million copies of one address take one range), at no more than twice the
// sorting. A builder made to keep the order gives every range back as it was added.
class RangeSetBuilder {
public:
    enum class Order { joined_as_they_come, as_given };

    explicit RangeSetBuilder(Order order = Order::joined_as_they_come) : order_(order) {}

    void add(const AddressRange& range);

    // The ranges added so far: in the order given for a builder that keeps it.
    const std::vector<Ipv4Range>& ipv4() const { return ipv4_; }
    const std::vector<Ipv6Range>& ipv6() const { return ipv6_; }

    // The set of every address added; the builder is left empty.
    RangeSet build();

private:
    // A list shorter than this is never joined on the way.
    static constexpr std::size_t first_join = std::size_t{1} << 16;

    Order order_;
    std::vector<Ipv4Range> ipv4_;
    std::vector<Ipv6Range> ipv6_;
    std::size_t ipv4_joined_ = 0;  // the ranges at the front that are sorted and joined
    std::size_t ipv6_joined_ = 0;
    std::size_t ipv4_join_at_ = first_join;
    std::size_t ipv6_join_at_ = first_join;
};

// A set of addresses of both families, each family the shortest sorted list of ranges
// that holds them, with a gap between each range and the next. Only a builder and the
// set operations make one, so that every operation may rely on that form.
class RangeSet {
public:
    RangeSet() = default;  // the empty set

    std::span<const Ipv4Range> ipv4() const { return ipv4_; }
    std::span<const Ipv6Range> ipv6() const { return ipv6_; }

    // One binary search in the address's family.
    bool contains(Address address) const;

    AddressCount count(Family family) const;

    friend RangeSet subtract(const RangeSet& from, const RangeSet& taken);
    friend RangeSet intersect(const RangeSet& a, const RangeSet& b);

private:
    friend class RangeSetBuilder;
    RangeSet(std::vector<Ipv4Range> ipv4, std::vector<Ipv6Range> ipv6)
        : ipv4_(std::move(ipv4)), ipv6_(std::move(ipv6)) {}

    std::vector<Ipv4Range> ipv4_;
    std::vector<Ipv6Range> ipv6_;
};

// The addresses of `from` that are not in `taken`.
RangeSet subtract(const RangeSet& from, const RangeSet& taken);

// The addresses in both.
RangeSet intersect(const RangeSet& a, const RangeSet& b);

// The block when the range is exactly one CIDR block, else nothing.
std::optional<Network> single_block(AddressRange range);

// Calls emit(first, prefix) for each block of the shortest list of CIDR blocks that
// covers the range exactly, in address order; `width` is the family's bit width.
template <class Bits, class Emit>
void for_each_block(Range<Bits> range, int width, Emit&& emit);

}  // namespace netsift

#include "address/range_set_impl.h"
