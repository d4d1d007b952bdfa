// What tally counts for each view: the keys found, or the counts of --counts input.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "address/address.h"
#include "address/entry_list.h"
#include "address/pair_tally.h"
#include "address/tally.h"
#include "commands/tally/tally_keys.h"
#include "commands/tally/tally_settings.h"

namespace netsift::tallying {

// The count of each entry of --in, and of `outside` last: 64 bits each while the total
// fits them, since it bounds every entry's count, widened once to 128 bits when the total
// passes 2^64 - 1, so a table of a million entries holds 8 bytes each, not 16, for any
// input short of that.
class EntryCounts {
public:
    explicit EntryCounts(std::size_t size) : narrow_(size) {}

    void add(std::size_t entry, Count count) {
        if (wide_.empty()) {
            narrow_[entry] += static_cast<std::uint64_t>(count);
        } else {
            wide_[entry] += count;
        }
    }
    // Called with the total after each addition to it, before the counts it holds are added.
    void hold_total(Count total) {
        if (total <= narrow_limit || !wide_.empty() || narrow_.empty()) return;
        wide_.assign(narrow_.begin(), narrow_.end());
        narrow_ = std::vector<std::uint64_t>();
    }

    std::size_t size() const { return wide_.empty() ? narrow_.size() : wide_.size(); }
    Count operator[](std::size_t entry) const { return wide_.empty() ? Count{narrow_[entry]} : wide_[entry]; }

private:
    static constexpr Count narrow_limit = ~std::uint64_t{0};
    std::vector<std::uint64_t> narrow_;
    std::vector<Count> wide_;
};

// What is counted for each view.
class Counter {
public:
    Counter(const Settings& settings, const EntryList& lists)
        : settings_(settings),
          lists_(lists),
          networks_(settings.ipv4_prefix, settings.ipv6_prefix),
          entry_counts_(settings.view == TallyView::entries ? lists.size() + 1 : 0) {}

    // The keys found in a block or a piece. False, with nothing added, when the total
    // counted would pass 2^128 - 1: the total bounds every count and every sum a view
    // makes of them, so while it fits none passes. Occurrences of one, and lines, never
    // come near it.
    bool add(const FoundKeys& keys) {
        if (!add_to_total(total_, keys.counted)) return false;
        entry_counts_.hold_total(total_);
        add_list(networks_.ipv4, keys.ipv4_networks);
        add_list(networks_.ipv6, keys.ipv6_networks);
        add_list(addresses_.ipv4, keys.ipv4_addresses);
        add_list(addresses_.ipv6, keys.ipv6_addresses);
        const FoundList<std::size_t>& entries = keys.entries;
        for (std::size_t at = 0; at < entries.keys.size(); ++at) {
            entry_counts_.add(entries.keys[at], entries.weights.empty() ? 1 : entries.weights[at]);
        }
        const auto& ipv4_pairs = keys.ipv4_pairs;
        pairs_.add_ipv4(ipv4_pairs.keys.data(), ipv4_pairs.weights.empty() ? nullptr : ipv4_pairs.weights.data(),
                        ipv4_pairs.keys.size());
        const auto& ipv6_pairs = keys.ipv6_pairs;
        pairs_.add_ipv6(ipv6_pairs.keys.data(), ipv6_pairs.weights.empty() ? nullptr : ipv6_pairs.weights.data(),
                        ipv6_pairs.keys.size());
        return true;
    }

    // A count of a network read back, which adds to every network holding it. False when
    // the total would pass 2^128 - 1, as add() is.
    bool add_count(Address address, Count count) {
        if (!add_to_total(total_, count)) return false;
        entry_counts_.hold_total(total_);
        switch (settings_.view) {
            case TallyView::networks: networks_.add(address, count); break;
            case TallyView::distinct:
            case TallyView::heavy_hitters: addresses_.add(address, count); break;
            case TallyView::entries: entry_counts_.add(entry_key(lists_, address), count); break;
            case TallyView::pairs: break;
        }
        return true;
    }

    bool empty() const { return total_ == 0; }
    Count total() const { return total_; }

    AddressTally& networks() { return networks_; }
    AddressTally& addresses() { return addresses_; }
    const EntryCounts& entry_counts() const { return entry_counts_; }
    PairTally& pairs() { return pairs_; }

private:
    // A few hundred keys at a time: a table makes room for a batch before it looks at any,
    // so one of a whole block would grow it past the cache for keys it already holds.
    template <class Bits>
    static void add_list(KeyCounts<Bits>& counts, const FoundList<Bits>& found) {
        constexpr std::size_t batch = 256;
        for (std::size_t start = 0; start < found.keys.size(); start += batch) {
            std::size_t size = std::min(batch, found.keys.size() - start);
            if (found.weights.empty()) {
                counts.add_ones(found.keys.data() + start, size);
            } else {
                counts.add_weighted(found.keys.data() + start, found.weights.data() + start, size);
            }
        }
    }

    const Settings& settings_;
    const EntryList& lists_;
    AddressTally networks_;
    AddressTally addresses_;
    EntryCounts entry_counts_;
    PairTally pairs_;
    Count total_ = 0;  // the occurrences counted, or with --lines the lines, or their weights
};

}  // namespace netsift::tallying
