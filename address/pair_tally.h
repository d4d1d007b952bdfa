// Counts of (source, destination) pairs of networks, as a capture's conversations go: a
// count for each direction of each pair, with no heap for a pair or a network.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "address/address.h"
#include "address/key_counts.h"
#include "address/tally.h"

namespace netsift {

// The IPv6 networks met, each numbered once from 0 in the order met: an open-addressed
// table of their numbers, the networks in a list by number.
class NetworkNumbers {
public:
    std::uint32_t number_of(uint128 network) {
        if ((networks_.size() + 1) * 4 > capacity_ * 3) grow();
        std::size_t at = slot_of(network);
        for (;;) {
            std::uint32_t number = slots_[at];
            if (number == free) {
                slots_[at] = static_cast<std::uint32_t>(networks_.size());
                networks_.push_back(network);
                return slots_[at];
            }
            if (networks_[number] == network) return number;
            at = (at + 1) & (capacity_ - 1);
        }
    }

    uint128 network(std::uint32_t number) const { return networks_[number]; }

private:
    static constexpr std::uint32_t free = UINT32_MAX;

    std::size_t slot_of(uint128 network) const {
        std::uint64_t folded = low_half(network) ^ high_half(network) * 0x2545f4914f6cdd1dull;
        return static_cast<std::size_t>((folded * 0x9e3779b97f4a7c15ull) >> shift_);
    }

    void grow() {
        capacity_ = capacity_ == 0 ? 1024 : capacity_ * 2;
        shift_ = 64 - std::countr_zero(capacity_);
        slots_ = std::make_unique<std::uint32_t[]>(capacity_);
        std::fill(slots_.get(), slots_.get() + capacity_, free);
        for (std::uint32_t number = 0; number < networks_.size(); ++number) {
            std::size_t at = slot_of(networks_[number]);
            while (slots_[at] != free) at = (at + 1) & (capacity_ - 1);
            slots_[at] = number;
        }
    }

    std::unique_ptr<std::uint32_t[]> slots_;
    std::size_t capacity_ = 0;
    int shift_ = 64;
    std::vector<uint128> networks_;
};

struct Ipv6Pair {
    uint128 source;
    uint128 destination;
};

// An IPv6 pair and its count: the pair's 32 bytes leave a count of any size no more room.
struct CountedIpv6Pair {
    Ipv6Pair pair;
    Count count;
};

// An IPv4 pair is one 64-bit key, the source's network above the destination's, so that
// key order is the order of sources, then of destinations. An IPv6 pair is the pair of its
// networks' numbers, kept the same way.
class PairTally {
public:
    static constexpr std::uint64_t ipv4_pair(std::uint32_t source, std::uint32_t destination) {
        return std::uint64_t{source} << 32 | destination;
    }

    // One occurrence of each pair, or with weights, weights[at] of pairs[at]; as
    // KeyCounts::add_weighted, the caller keeps every sum within 2^128 - 1.
    void add_ipv4(const std::uint64_t* pairs, const std::uint64_t* weights, std::size_t size) {
        for (std::size_t start = 0; start < size; start += batch) {
            std::size_t count = std::min(batch, size - start);
            if (weights == nullptr) {
                ipv4_.add_ones(pairs + start, count);
            } else {
                ipv4_.add_weighted(pairs + start, weights + start, count);
            }
        }
    }
    void add_ipv6(const Ipv6Pair* pairs, const std::uint64_t* weights, std::size_t size) {
        std::uint64_t keys[batch];
        for (std::size_t start = 0; start < size; start += batch) {
            std::size_t count = std::min(batch, size - start);
            for (std::size_t at = 0; at < count; ++at) {
                const Ipv6Pair& pair = pairs[start + at];
                keys[at] = std::uint64_t{numbers_.number_of(pair.source)} << 32 | numbers_.number_of(pair.destination);
            }
            if (weights == nullptr) {
                ipv6_.add_ones(keys, count);
            } else {
                ipv6_.add_weighted(keys, weights + start, count);
            }
        }
    }

    bool empty() const { return ipv4_.empty() && ipv6_.empty(); }

    // The pairs of each family by count, largest first; a tie in the order of the sources,
    // then of the destinations. The counts are left empty.
    CountedRecords<std::uint64_t> take_ipv4_by_count() {
        CountedRecords<std::uint64_t> records = ipv4_.take_sorted();
        sort_by_count(records);
        return records;
    }
    std::vector<CountedIpv6Pair> take_ipv6_by_count() {
        std::vector<CountedIpv6Pair> pairs;
        CountedRecords<std::uint64_t> records = ipv6_.take_sorted();
        pairs.reserve(records.records.size());
        for (const Counted<std::uint64_t>& record : records.records) {
            pairs.push_back({{numbers_.network(static_cast<std::uint32_t>(record.key >> 32)),
                              numbers_.network(static_cast<std::uint32_t>(record.key))},
                             records.count(record)});
        }
        // The numbers go by the order networks were met: the order of the output is the
        // networks' own.
        std::sort(pairs.begin(), pairs.end(), [](const CountedIpv6Pair& a, const CountedIpv6Pair& b) {
            if (a.count != b.count) return a.count > b.count;
            if (a.pair.source != b.pair.source) return a.pair.source < b.pair.source;
            return a.pair.destination < b.pair.destination;
        });
        return pairs;
    }

private:
    // A few hundred pairs at a time, as the counts of addresses are added.
    static constexpr std::size_t batch = 256;

    KeyCounts<std::uint64_t> ipv4_;
    KeyCounts<std::uint64_t> ipv6_;
    NetworkNumbers numbers_;
};

}  // namespace netsift
