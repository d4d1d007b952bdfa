// Counting addresses by network, both families, and the views of the counts: by count,
// and with the distinct addresses of each network. The counts themselves are KeyCounts
// (key_counts.h); the heavy hitters are in heavy_hitters.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "address/address.h"
#include "address/bits.h"
#include "address/key_counts.h"
#include "address/radix_sort.h"

namespace netsift {

// The counts of both families, each address counted for its network of the family's
// prefix length (the address itself at /32 and /128).
class AddressTally {
public:
    AddressTally(int ipv4_prefix = 32, int ipv6_prefix = 128) : ipv4_prefix_(ipv4_prefix), ipv6_prefix_(ipv6_prefix) {}

    int prefix(Family family) const { return family == Family::ipv4 ? ipv4_prefix_ : ipv6_prefix_; }

    // The key the address is counted under: its network's address.
    uint128 key_of(Address address) const { return network_address({address, prefix(address.family)}).bits; }

    // Adds the count for the address's network; the caller keeps the total of both
    // families within 2^128 - 1 (add_to_total), which keeps every count there.
    void add(Address address, Count count) {
        uint128 key = key_of(address);
        if (address.family == Family::ipv4) return ipv4.add(static_cast<std::uint32_t>(key), count);
        ipv6.add(key, count);
    }
    void add(const AddressTally& other) {
        ipv4.add(other.ipv4);
        ipv6.add(other.ipv6);
    }

    bool empty() const { return ipv4.empty() && ipv6.empty(); }

    KeyCounts<std::uint32_t> ipv4;
    KeyCounts<uint128> ipv6;

private:
    int ipv4_prefix_;
    int ipv6_prefix_;
};

// Sorts records by count, largest first, ties staying in the order they stand;
// count_of(record) gives the count. While no count passes 2^64 - 1 (`wide` false), as
// nearly always, the sort runs on 64 bits of count.
template <class Record, class CountOf>
void sort_by_count(std::vector<Record>& records, CountOf&& count_of, bool wide, std::vector<Record>& scratch) {
    if (!wide) {
        radix::sort_by_digits(records, 64, [&](const Record& record) { return UINT64_MAX - low_half(count_of(record)); },
                              scratch);
    } else {
        radix::sort_by_digits(records, 128, [&](const Record& record) { return largest_total - count_of(record); },
                              scratch);
    }
}
template <class Bits>
void sort_by_count(CountedRecords<Bits>& counted, std::vector<Counted<Bits>>& scratch) {
    if (!counted.any_wide()) {
        sort_by_count(counted.records, [](const Counted<Bits>& record) { return record.count; }, false, scratch);
    } else {
        sort_by_count(counted.records, [&](const Counted<Bits>& record) { return counted.count(record); }, true,
                      scratch);
    }
}
template <class Bits>
void sort_by_count(CountedRecords<Bits>& counted) {
    std::vector<Counted<Bits>> scratch;
    sort_by_count(counted, scratch);
}
// Records whose count is a Count of its own.
template <class Record>
void sort_by_count(std::vector<Record>& records) {
    bool wide = std::any_of(records.begin(), records.end(), [](const Record& record) { return record.count > UINT64_MAX; });
    std::vector<Record> scratch;
    sort_by_count(records, [](const Record& record) { return record.count; }, wide, scratch);
}

// Calls visit(Address, index) for the records of both families, each sorted by count,
// in the order of the output: by count, largest first, an IPv4 record before an IPv6
// record of the same count. `count_of(record)` gives the count ordered by.
template <class Ipv4Record, class Ipv6Record, class CountOf, class Visit>
void visit_by_count(const std::vector<Ipv4Record>& ipv4, const std::vector<Ipv6Record>& ipv6, CountOf&& count_of,
                    Visit&& visit) {
    std::size_t a = 0;
    std::size_t b = 0;
    while (a < ipv4.size() || b < ipv6.size()) {
        if (b == ipv6.size() || (a < ipv4.size() && count_of(ipv4[a]) >= count_of(ipv6[b]))) {
            visit(ipv4[a++]);
        } else {
            visit(ipv6[b++]);
        }
    }
}

// The same for the counted records of both families: visit(record, count).
// While no count passed 2^64 - 2, as nearly always, each record's count is its own.
template <class Ipv4Bits, class Ipv6Bits, class Visit>
void visit_by_count(const CountedRecords<Ipv4Bits>& ipv4, const CountedRecords<Ipv6Bits>& ipv6, Visit&& visit) {
    auto visit_both = [&](auto&& count_of) {
        visit_by_count(ipv4.records, ipv6.records, count_of, [&](const auto& record) { visit(record, count_of(record)); });
    };
    if (!ipv4.any_wide() && !ipv6.any_wide()) {
        visit_both([](const auto& record) { return record.count; });
    } else {
        visit_both([&](const auto& record) {
            if constexpr (sizeof(record.key) == sizeof(Ipv4Bits)) {
                return ipv4.count(record);
            } else {
                return ipv6.count(record);
            }
        });
    }
}

// A network's count and the number of distinct addresses counted in it. The count is a
// sum of many: of 64 bits while the total counted fits them, as it bounds every sum, else
// of 128 (the count first, where its alignment leaves the least room unused).
template <class Bits, class Sum = Count>
struct CountedDistinct {
    Sum count;
    std::uint64_t distinct;
    Bits key;
};

// Groups key-ordered address records into the networks of `prefix` (of `width` bits):
// each network's count is the sum, its distinct count the number of its addresses. With
// 64-bit sums, the records' total must be below 2^64 - 1.
template <class Sum = Count, class Bits>
std::vector<CountedDistinct<Bits, Sum>> group_distinct(const CountedRecords<Bits>& addresses, int width, int prefix) {
    std::vector<CountedDistinct<Bits, Sum>> networks;
    for (const Counted<Bits>& record : addresses.records) {
        Bits key = network_bits(record.key, width, prefix);
        Sum count = static_cast<Sum>(addresses.count(record));
        if (!networks.empty() && networks.back().key == key) {
            networks.back().count += count;
            ++networks.back().distinct;
        } else {
            networks.push_back({count, 1, key});
        }
    }
    return networks;
}

}  // namespace netsift
