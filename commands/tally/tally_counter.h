// What tally counts for each view: the keys found, or the counts of --counts input.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "address/address.h"
#include "address/entry_list.h"
#include "address/tally.h"
#include "commands/tally/tally_keys.h"
#include "commands/tally/tally_settings.h"

namespace netsift::tallying {

// What is counted for each view.
class Counter {
public:
    Counter(const Settings& settings, const EntryList& lists)
        : settings_(settings),
          lists_(lists),
          networks_(settings.ipv4_prefix, settings.ipv6_prefix),
          entry_counts_(settings.view == TallyView::entries ? lists.size() + 1 : 0) {}

    // The keys found in a block: the occurrences, or lines, counted since the input began
    // are far fewer than 2^64, so these sums never pass it.
    void add(const FoundKeys& keys) {
        add_ones(networks_.ipv4, keys.ipv4_networks);
        add_ones(networks_.ipv6, keys.ipv6_networks);
        add_ones(addresses_.ipv4, keys.ipv4_addresses);
        add_ones(addresses_.ipv6, keys.ipv6_addresses);
        for (std::size_t entry : keys.entries) ++entry_counts_[entry];
        total_ += keys.counted;
    }

    // A count of a network read back, which adds to every network holding it. False when
    // a sum would pass 2^64 - 1. The total of both families bounds every count, so a sum
    // that fits there fits in each network's count.
    bool add_count(Address address, std::uint64_t count) {
        if (total_ > UINT64_MAX - count) return false;
        total_ += count;
        switch (settings_.view) {
            case TallyView::networks: networks_.add(address, count); break;
            case TallyView::distinct:
            case TallyView::heavy_hitters: addresses_.add(address, count); break;
            case TallyView::entries: entry_counts_[entry_key(lists_, address)] += count; break;
        }
        return true;
    }

    bool empty() const { return total_ == 0; }
    std::uint64_t total() const { return total_; }

    AddressTally& networks() { return networks_; }
    AddressTally& addresses() { return addresses_; }
    std::vector<std::uint64_t>& entry_counts() { return entry_counts_; }

private:
    // A few hundred keys at a time: a table makes room for a batch before it looks at any,
    // so one of a whole block would grow it past the cache for keys it already holds.
    template <class Bits>
    static void add_ones(KeyCounts<Bits>& counts, const std::vector<Bits>& keys) {
        constexpr std::size_t batch = 256;
        for (std::size_t start = 0; start < keys.size(); start += batch) {
            counts.add_ones(keys.data() + start, std::min(batch, keys.size() - start));
        }
    }

    const Settings& settings_;
    const EntryList& lists_;
    AddressTally networks_;
    AddressTally addresses_;
    std::vector<std::uint64_t> entry_counts_;
    std::uint64_t total_ = 0;  // the occurrences counted, or with --lines the lines
};

}  // namespace netsift::tallying
