// Sets of addresses: the builder's joins, the set operations and their passes over one
// family's ranges, for both families.
#include "address/range_set.h"

#include <algorithm>
#include <utility>

#include "address/bits.h"
#include "address/radix_sort.h"
#include "address/range_index.h"

namespace netsift {

namespace range_detail {

// The ranges of the parts sorted, those that overlap or touch joined.
template <class Bits>
std::vector<Range<Bits>> normalize(std::vector<std::vector<Range<Bits>>>& parts, const radix::ForEachTask& for_each) {
    std::vector<Range<Bits>> ranges = radix::sort_parts_by_first(parts, for_each);
    Range<Bits>* end = ranges.data();
    for (const Range<Bits>& range : ranges) end = append_joined(ranges.data(), end, range);
    ranges.resize(static_cast<std::size_t>(end - ranges.data()));
    return ranges;
}

// A sorted, joined list and the ranges of the parts, as one sorted, joined list: only the
// parts are sorted, then the two lists are merged.
template <class Bits>
std::vector<Range<Bits>> join_with(std::vector<Range<Bits>>& joined, std::vector<std::vector<Range<Bits>>>& parts,
                                   const radix::ForEachTask& for_each) {
    std::vector<Range<Bits>> added = normalize(parts, for_each);
    if (joined.empty()) return added;
    if (added.empty()) return std::exchange(joined, {});
    // Ranges are left unset when made: the merge writes each place it keeps.
    std::vector<Range<Bits>> merged(joined.size() + added.size());
    Range<Bits>* begin = merged.data();
    Range<Bits>* end = begin;
    const Range<Bits>* from_joined = joined.data();
    const Range<Bits>* joined_end = from_joined + joined.size();
    const Range<Bits>* from_added = added.data();
    const Range<Bits>* added_end = from_added + added.size();
    while (from_joined != joined_end && from_added != added_end) {
        end = append_joined(begin, end, from_joined->first <= from_added->first ? *from_joined++ : *from_added++);
    }
    for (; from_joined != joined_end; ++from_joined) end = append_joined(begin, end, *from_joined);
    for (; from_added != added_end; ++from_added) end = append_joined(begin, end, *from_added);
    merged.resize(static_cast<std::size_t>(end - begin));
    joined = {};
    return merged;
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

template <class Bits>
std::vector<Range<Bits>> intersect(std::span<const Range<Bits>> a, std::span<const Range<Bits>> b) {
    std::vector<Range<Bits>> result;
    for_each_common(a, b, [&](Range<Bits> range) { result.push_back(range); });
    return result;
}

template <class Bits>
AddressCount count_addresses(std::span<const Range<Bits>> normalized) {
    AddressCount total;
    for (const Range<Bits>& range : normalized) total = total + count_from_to(range.first, range.last);
    return total;
}

}  // namespace range_detail

void RangeSetBuilder::add(const AddressRange& range) {
    if (range.family == Family::ipv4) {
        ipv4_.open.push_back({static_cast<std::uint32_t>(range.first), static_cast<std::uint32_t>(range.last)});
        if (ipv4_.size() >= ipv4_.join_at) ipv4_.join_when_doubled(radix::one_after_another);
    } else {
        ipv6_.open.push_back({range.first, range.last});
        if (ipv6_.size() >= ipv6_.join_at) ipv6_.join_when_doubled(radix::one_after_another);
    }
}

void RangeSetBuilder::finish_part() {
    ipv4_.finish_part();
    ipv6_.finish_part();
}

std::size_t RangeSetBuilder::size(Family family) const {
    return family == Family::ipv4 ? ipv4_.size() : ipv6_.size();
}

template <class Bits>
void RangeSetBuilder::Parts<Bits>::seal() {
    if (!open.empty()) {
        sealed_size += open.size();
        sealed.push_back(std::move(open));
    }
    open = {};
}

// Ranges in order are joined where they stand, and kept as the joined list: no sort, and
// no copy. Any others wait for the join of every part.
template <class Bits>
void RangeSetBuilder::Parts<Bits>::finish_part() {
    auto by_first = [](const Range<Bits>& a, const Range<Bits>& b) { return a.first < b.first; };
    if (joined.empty() && sealed.empty() && std::is_sorted(open.begin(), open.end(), by_first)) {
        Range<Bits>* end = open.data();
        for (const Range<Bits>& range : open) end = range_detail::append_joined(open.data(), end, range);
        open.resize(static_cast<std::size_t>(end - open.data()));
        joined = std::move(open);
        open = {};
    }
    open.shrink_to_fit();
    joined.shrink_to_fit();
}

template <class Bits>
void RangeSetBuilder::Parts<Bits>::take(Parts& other) {
    // A part joined on its thread that starts where the joined list ends (the next piece
    // of a list in order) is joined onto it now, so that the build has nothing left to do.
    bool only_joined = sealed.empty() && open.empty() && other.sealed.empty() && other.open.empty();
    if (only_joined && !other.joined.empty() && (joined.empty() || joined.back().first <= other.joined.front().first)) {
        std::size_t held = joined.size();
        joined.resize(held + other.joined.size());
        Range<Bits>* end = joined.data() + held;
        for (const Range<Bits>& range : other.joined) end = range_detail::append_joined(joined.data(), end, range);
        joined.resize(static_cast<std::size_t>(end - joined.data()));
        other.joined = {};
        return;
    }
    seal();
    other.seal();
    if (!other.joined.empty()) {
        sealed_size += other.joined.size();
        sealed.push_back(std::move(other.joined));
        other.joined = {};
    }
    for (auto& part : other.sealed) sealed.push_back(std::move(part));
    sealed_size += other.sealed_size;
    other.sealed.clear();
    other.sealed_size = 0;
}

template <class Bits>
std::vector<Range<Bits>> RangeSetBuilder::Parts<Bits>::join_all(const radix::ForEachTask& for_each) {
    seal();
    std::vector<Range<Bits>> all = range_detail::join_with(joined, sealed, for_each);
    sealed.clear();
    sealed_size = 0;
    return all;
}

// Each join sorts only what came since the last one and merges it in: the marks at least
// double, so all the joins cost no more than twice the last.
template <class Bits>
void RangeSetBuilder::Parts<Bits>::join_when_doubled(const radix::ForEachTask& for_each) {
    if (size() < join_at) return;
    std::size_t before = size();
    joined = join_all(for_each);
    std::size_t kept = joined.size();
    // Distinct ranges gain nothing by joining: then the next join waits four times as long.
    join_at = std::max(first_join, (4 * kept > 3 * before ? 4 : 2) * kept);
}

void RangeSetBuilder::add_all(RangeSetBuilder& other) {
    ipv4_.take(other.ipv4_);
    ipv6_.take(other.ipv6_);
    ipv4_.join_when_doubled(join_tasks_);
    ipv6_.join_when_doubled(join_tasks_);
}

RangeSet RangeSetBuilder::build(const radix::ForEachTask& for_each) {
    std::vector<Ipv4Range> ipv4 = ipv4_.join_all(for_each);
    std::vector<Ipv6Range> ipv6 = ipv6_.join_all(for_each);
    ipv4_ = {};
    ipv6_ = {};
    return {std::move(ipv4), std::move(ipv6)};
}

bool RangeSet::contains(Address address) const {
    if (address.family == Family::ipv4) {
        return find_holder(ipv4(), static_cast<std::uint32_t>(address.bits)) != nullptr;
    }
    return find_holder(ipv6(), address.bits) != nullptr;
}

AddressCount RangeSet::count(Family family) const {
    return family == Family::ipv4 ? range_detail::count_addresses<std::uint32_t>(ipv4_)
                                  : range_detail::count_addresses<uint128>(ipv6_);
}

RangeSet subtract(const RangeSet& from, const RangeSet& taken) {
    return {range_detail::subtract<std::uint32_t>(from.ipv4_, taken.ipv4_),
            range_detail::subtract<uint128>(from.ipv6_, taken.ipv6_)};
}

RangeSet intersect(const RangeSet& a, const RangeSet& b) {
    return {range_detail::intersect<std::uint32_t>(a.ipv4_, b.ipv4_), range_detail::intersect<uint128>(a.ipv6_, b.ipv6_)};
}

std::optional<Network> single_block(AddressRange range) {
    uint128 span = range.last - range.first;
    // 2^k addresses, k bits of span set, starting on a multiple of 2^k.
    if ((span & (span + 1)) != 0 || (range.first & span) != 0) return std::nullopt;
    return Network{{range.family, range.first}, bit_width(range.family) - bit_width(span)};
}

template struct RangeSetBuilder::Parts<std::uint32_t>;
template struct RangeSetBuilder::Parts<uint128>;

}  // namespace netsift
