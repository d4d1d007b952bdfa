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
#include "address/radix_sort.h"

namespace netsift {

// Inclusive, first <= last, in one family's integer: std::uint32_t for IPv4 keeps a
// million ranges in 8 MB, uint128 serves IPv6.
template <class Bits>
struct Range {
    Bits first;
    Bits last;

    // Left unset: a long list made for a sort to fill then costs no pass of zeros, and its
    // pages are first touched by the threads that fill them.
    Range() {}
    constexpr Range(Bits first_address, Bits last_address) : first(first_address), last(last_address) {}

    friend constexpr bool operator==(const Range&, const Range&) = default;
};

using Ipv4Range = Range<std::uint32_t>;
using Ipv6Range = Range<uint128>;

class RangeSet;

// Collects the ranges of a set as they come, in any order, overlapping or not; build()
// sorts and joins them. On the way, a family's list is sorted and joined whenever it has
// doubled since it last was, so that memory follows the distinct ranges, not the lines
// (a hundred million copies of one address take one range), at no more than twice the
// sorting. What was added is not given back one by one: entries kept in their order, to
// be found again, are an EntryList.
class RangeSetBuilder {
public:
    void add(const AddressRange& range);
    // Every range of the other builder after those added so far; the other is left
    // empty. Builders filled apart, one a piece of the input, come together in order,
    // their ranges not copied but kept as parts until the next join or the build.
    void add_all(RangeSetBuilder& other);
    // The tasks of the joins on the way, which may run them on several threads.
    void sort_joins_with(radix::ForEachTask for_each) { join_tasks_ = std::move(for_each); }

    // Ends the filling of a builder for one piece of the input, to be kept as a part: the
    // room reserved beyond the ranges is given back, and ranges that came in order of
    // their first addresses (a sorted list, a table) are joined now, on the piece's
    // thread, so that the taker gets the few they make.
    void finish_part();
    // The count of ranges of the family held: those added, less what joins have merged.
    std::size_t size(Family family) const;

    // The set of every address added; the builder is left empty. The sort's tasks run
    // through for_each, which may run them on several threads.
    RangeSet build(const radix::ForEachTask& for_each = radix::one_after_another);

private:
    // A list shorter than this is never joined on the way.
    static constexpr std::size_t first_join = std::size_t{1} << 16;

    // One family's ranges: those sorted and joined at the last join, then parts moved in
    // whole, then those added one by one.
    template <class Bits>
    struct Parts {
        std::vector<Range<Bits>> joined;
        std::vector<std::vector<Range<Bits>>> sealed;
        std::vector<Range<Bits>> open;
        std::size_t sealed_size = 0;
        std::size_t join_at = first_join;

        std::size_t size() const { return joined.size() + sealed_size + open.size(); }
        void seal();
        void finish_part();
        void take(Parts& other);
        // Every range held, sorted and joined; the parts are left empty.
        std::vector<Range<Bits>> join_all(const radix::ForEachTask& for_each);
        // Joins every range held into one list when the list has reached join_at.
        void join_when_doubled(const radix::ForEachTask& for_each);
    };

    radix::ForEachTask join_tasks_ = radix::one_after_another;
    Parts<std::uint32_t> ipv4_;
    Parts<uint128> ipv6_;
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

// The host bits of the largest CIDR block that starts at `first` and ends at `last` or
// before, in a family of `width` bits.
template <class Bits>
int largest_block_at(Bits first, Bits last, int width);

// Calls emit(first, prefix) for each block of the shortest list of CIDR blocks that
// covers the range exactly, in address order; `width` is the family's bit width.
template <class Bits, class Emit>
void for_each_block(Range<Bits> range, int width, Emit&& emit);

}  // namespace netsift

#include "address/range_set_impl.h"
