// Counting addresses by network, both families, and the views of the counts: by count,
// and with the distinct addresses of each network. The counts themselves are KeyCounts
// (key_counts.h); the heavy hitters are in heavy_hitters.h.
#pragma once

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

    // Adds the count for the address's network; false when a count would pass 2^64 - 1.
    bool add(Address address, std::uint64_t count) {
        uint128 key = key_of(address);
        if (address.family == Family::ipv4) return ipv4.add(static_cast<std::uint32_t>(key), count);
        return ipv6.add(key, count);
    }
    bool add(const AddressTally& other) { return ipv4.add(other.ipv4) && ipv6.add(other.ipv6); }

    bool empty() const { return ipv4.empty() && ipv6.empty(); }

    KeyCounts<std::uint32_t> ipv4;
    KeyCounts<uint128> ipv6;

private:
    int ipv4_prefix_;
    int ipv6_prefix_;
};

// Sorts key-ordered records by count, largest first, ties staying in key order.
template <class Record>
void sort_by_count(std::vector<Record>& records, std::vector<Record>& scratch) {
    radix::sort_by_digits(records, 64, [](const Record& record) { return UINT64_MAX - record.count; }, scratch);
}
template <class Record>
void sort_by_count(std::vector<Record>& records) {
    std::vector<Record> scratch;
    sort_by_count(records, scratch);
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

// A network's count and the number of distinct addresses counted in it.
template <class Bits>
struct CountedDistinct {
    Bits key;
    std::uint64_t count;
    std::uint64_t distinct;
};

// Groups key-ordered address records into the networks of `prefix` (of `width` bits):
// each network's count is the sum, its distinct count the number of its addresses.
template <class Bits>
std::vector<CountedDistinct<Bits>> group_distinct(const std::vector<Counted<Bits>>& addresses, int width, int prefix) {
    std::vector<CountedDistinct<Bits>> networks;
    for (const Counted<Bits>& record : addresses) {
        Bits key = network_bits(record.key, width, prefix);
        if (!networks.empty() && networks.back().key == key) {
            networks.back().count += record.count;
            ++networks.back().distinct;
        } else {
            networks.push_back({key, record.count, 1});
        }
    }
    return networks;
}

}  // namespace netsift
