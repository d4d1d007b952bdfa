// The keys tally counts in a block of lines, found on whichever thread reads it: each
// occurrence's network, address or --in entry.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "address/address.h"
#include "address/address_scanner.h"
#include "address/entry_list.h"
#include "address/tally.h"
#include "commands/tally/tally_settings.h"

namespace netsift::tallying {

// The entry of --in an occurrence counts for: the narrowest holding it, else the one
// past the last, which stands for those outside every entry.
inline std::size_t entry_key(const EntryList& lists, Address address) {
    std::optional<std::size_t> entry = lists.narrowest(address);
    return entry ? *entry : lists.size();
}

// What a block of whole lines counts, found on whichever thread reads it and counted in
// the input's order: the keys that each gain one, by table, and how many occurrences (with
// --lines, lines) they stand for.
struct FoundKeys {
    std::vector<std::uint32_t> ipv4_networks;
    std::vector<uint128> ipv6_networks;
    std::vector<std::uint32_t> ipv4_addresses;
    std::vector<uint128> ipv6_addresses;
    std::vector<std::size_t> entries;  // as entry_key numbers them
    std::uint64_t counted = 0;
    std::vector<Address> line;  // the distinct addresses of the line at hand, for --lines

    void clear() {
        ipv4_networks.clear();
        ipv6_networks.clear();
        ipv4_addresses.clear();
        ipv6_addresses.clear();
        entries.clear();
        counted = 0;
    }
};

// Finds the keys of blocks of lines for each view; it only reads the settings and lists,
// so any number of threads share one.
class KeyFinder {
public:
    KeyFinder(const Settings& settings, const EntryList& lists)
        : settings_(settings), lists_(lists), networks_(settings.ipv4_prefix, settings.ipv6_prefix) {}

    // Every occurrence of an address in a block of lines, or with --lines each address
    // once a line.
    void find(std::string_view lines, FoundKeys& keys) const {
        AddressScanner scanner(lines);
        FoundAddress found;
        if (!settings_.lines) {
            while (scanner.next(found)) add(keys, found.address);
            return;
        }
        std::size_t line_end = 0;
        while (scanner.next(found)) {
            if (found.begin >= line_end) {
                add_line(keys);
                std::size_t line_feed = lines.find('\n', found.end);
                line_end = line_feed == std::string_view::npos ? lines.size() : line_feed + 1;
            }
            if (std::find(keys.line.begin(), keys.line.end(), found.address) == keys.line.end()) {
                keys.line.push_back(found.address);
            }
        }
        add_line(keys);
    }

private:
    // An occurrence counts once for its network, its address or its entry.
    void add(FoundKeys& keys, Address address) const {
        ++keys.counted;
        switch (settings_.view) {
            case TallyView::networks: add_network(keys, address); break;
            case TallyView::distinct:
            case TallyView::heavy_hitters: add_address(keys, address); break;
            case TallyView::entries: keys.entries.push_back(entry_key(lists_, address)); break;
        }
    }

    void add_network(FoundKeys& keys, Address address) const {
        uint128 key = networks_.key_of(address);
        if (address.family == Family::ipv4) {
            keys.ipv4_networks.push_back(static_cast<std::uint32_t>(key));
        } else {
            keys.ipv6_networks.push_back(key);
        }
    }

    static void add_address(FoundKeys& keys, Address address) {
        if (address.family == Family::ipv4) {
            keys.ipv4_addresses.push_back(static_cast<std::uint32_t>(address.bits));
        } else {
            keys.ipv6_addresses.push_back(address.bits);
        }
    }

    // The distinct addresses of one line: each network, or entry, counts the line once.
    void add_line(FoundKeys& keys) const {
        const std::vector<Address>& line = keys.line;
        for (std::size_t at = 0; at < line.size(); ++at) {
            Address address = line[at];
            auto earlier = line.begin() + static_cast<std::ptrdiff_t>(at);
            switch (settings_.view) {
                case TallyView::networks:
                case TallyView::distinct: {
                    uint128 key = networks_.key_of(address);
                    bool first = std::none_of(line.begin(), earlier, [&](Address other) {
                        return other.family == address.family && networks_.key_of(other) == key;
                    });
                    if (first) add_network(keys, address);
                    if (settings_.view == TallyView::distinct) add_address(keys, address);
                    break;
                }
                case TallyView::heavy_hitters: add_address(keys, address); break;
                case TallyView::entries: {
                    std::size_t entry = entry_key(lists_, address);
                    bool first = std::none_of(line.begin(), earlier, [&](Address other) {
                        return counted_together(entry, entry_key(lists_, other));
                    });
                    if (first) keys.entries.push_back(entry);
                    break;
                }
            }
        }
        if (!line.empty()) ++keys.counted;
        keys.line.clear();
    }

    // Whether two entry keys count as one, so that a line counts once for them: the same
    // entry, or with --by-label two entries of one label.
    bool counted_together(std::size_t a, std::size_t b) const {
        if (a == b) return true;
        if (!settings_.by_label || a == lists_.size() || b == lists_.size()) return false;
        std::string label_a;
        std::string label_b;
        lists_.write_shown_label(a, [&](std::string_view part) { label_a += part; });
        lists_.write_shown_label(b, [&](std::string_view part) { label_b += part; });
        return label_a == label_b;
    }

    const Settings& settings_;
    const EntryList& lists_;
    AddressTally networks_;  // its prefixes alone: the key of an address's network
};

}  // namespace netsift::tallying
