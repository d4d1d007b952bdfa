// The hierarchical heavy hitters of counted addresses: the networks of any length whose
// count, less that of the heavy hitters below them, reaches a share of all.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "address/bits.h"
#include "address/count_table.h"
#include "address/uint128.h"

namespace netsift {

// The share of all counted addresses a network must reach to be a heavy hitter: at least
// `percent_units` / `units` percent (a decimal percentage held exactly, "0.5" as 5 / 10).
struct HeavyShare {
    std::uint64_t percent_units = 1;
    std::uint64_t units = 1;  // a power of ten up to 10^9: 100 units fit in 64 bits
    Count total = 0;          // every counted address of both families

    bool reached(Count discounted) const {
        // discounted / total >= percent / 100, in integers: no rounding decides a case. Under
        // 2^64, as nearly always, each product fits in 128 bits.
        if (high_half(total) == 0) {
            // discounted <= total: both fit 64 bits, each product one multiplication.
            return static_cast<uint128>(low_half(discounted)) * (100u * units) >=
                   static_cast<uint128>(percent_units) * low_half(total);
        }
        return product_at_least(discounted, 100u * units, total, percent_units);
    }
};

// A reported network: its discounted count (its addresses less those of reported networks
// below it) and its total.
template <class Bits>
struct HeavyHitter {
    Bits key;
    int prefix;
    Count discounted;
    Count total;
};

// The hierarchical heavy hitters of one family, from its key-ordered address records: a
// network of any length from `width` up to /0 is reported when its discounted count
// reaches the share. One bottom-up pass: the records' common prefixes form a binary tree
// whose inner nodes are where two addresses part, kept as a stack along the newest path.
// A network with one child below it holds what that child passes up, and so is reported
// only when the child is (which passes up nothing, and nothing is no share): only the
// addresses and the parting nodes need to be looked at.
namespace heavy_detail {

// The walk with sums of type Sum: 64 bits when the total fits them, since it bounds every
// sum, else 128.
template <class Sum, class Bits, class CountOf>
std::vector<HeavyHitter<Bits>> heavy_hitters(const std::vector<Counted<Bits>>& addresses, CountOf&& count_of,
                                             int width, HeavyShare share) {
    struct Node {
        Bits key;
        int prefix;
        Sum discounted;
        Sum total;
    };
    std::vector<HeavyHitter<Bits>> reported;
    std::vector<Node> path;
    // What a finished node passes up to its parent.
    auto finish = [&](const Node& node) -> Sum {
        if (!share.reached(node.discounted)) return node.discounted;
        reported.push_back({node.key, node.prefix, node.discounted, node.total});
        return 0;
    };
    // Finishes the nodes below `prefix` on the path, each passing its count to the next
    // one up, the last one to a node at `prefix` made when there is none.
    auto close_below = [&](int prefix) {
        while (!path.empty() && path.back().prefix > prefix) {
            Node node = path.back();
            path.pop_back();
            Sum passed = finish(node);
            if (!path.empty() && path.back().prefix >= prefix) {
                path.back().discounted += passed;
                path.back().total += node.total;
            } else {
                path.push_back({network_bits(node.key, width, prefix), prefix, passed, node.total});
            }
        }
    };
    for (std::size_t at = 0; at < addresses.size(); ++at) {
        const Counted<Bits>& record = addresses[at];
        if (at > 0) {
            Bits parting = record.key ^ addresses[at - 1].key;
            close_below(leading_zeros(parting) - (static_cast<int>(sizeof(Bits)) * 8 - width));
        }
        Sum count = static_cast<Sum>(count_of(record));
        path.push_back({record.key, width, count, count});
    }
    close_below(0);
    if (!path.empty()) finish(path.back());
    return reported;
}

}  // namespace heavy_detail

template <class Bits>
std::vector<HeavyHitter<Bits>> heavy_hitters(const CountedRecords<Bits>& counted, int width, HeavyShare share) {
    // Below 2^64 - 1 no record holds the mark of a count kept beside the records.
    if (share.total < moved_count) {
        return heavy_detail::heavy_hitters<std::uint64_t>(
            counted.records, [](const Counted<Bits>& record) { return record.count; }, width, share);
    }
    return heavy_detail::heavy_hitters<Count>(
        counted.records, [&](const Counted<Bits>& record) { return counted.count(record); }, width, share);
}

// Orders heavy hitters of both families for output: by discounted count, largest first,
// then IPv4 before IPv6, address order, shorter prefix first.
template <class Bits>
void sort_heavy_hitters(std::vector<HeavyHitter<Bits>>& hitters) {
    std::sort(hitters.begin(), hitters.end(), [](const HeavyHitter<Bits>& a, const HeavyHitter<Bits>& b) {
        if (a.discounted != b.discounted) return a.discounted > b.discounted;
        if (a.key != b.key) return a.key < b.key;
        return a.prefix < b.prefix;
    });
}

}  // namespace netsift
