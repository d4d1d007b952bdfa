// The keys tally counts in a block of lines or a piece of a capture, found on whichever
// thread reads it: each occurrence's network, address, --in entry or pair, with its weight
// when occurrences are weighed.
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
#include "address/pair_tally.h"
#include "address/tally.h"
#include "capture/packet_addresses.h"
#include "commands/tally/tally_settings.h"

namespace netsift::tallying {

// The entry of --in an occurrence counts for: the narrowest holding it, else the one
// past the last, which stands for those outside every entry.
inline std::size_t entry_key(const EntryList& lists, Address address) {
    std::optional<std::size_t> entry = lists.narrowest(address);
    return entry ? *entry : lists.size();
}

// The keys of one table that a block counts, in the order found, each with its weight
// when occurrences are weighed; else each counts one.
template <class Key>
struct FoundList {
    std::vector<Key> keys;
    std::vector<std::uint64_t> weights;

    void add(Key key, std::uint64_t weight, bool weighted) {
        keys.push_back(key);
        if (weighted) weights.push_back(weight);
    }
    void clear() {
        keys.clear();
        weights.clear();
    }
};

// What a block of whole lines, or a piece of a capture, counts, found on whichever thread
// reads it and counted in the input's order: the keys that each gain one, or a weight, by
// table, and what they stand for all together: occurrences (with --lines, lines or
// packets), or the sum of their weights, which bounds every count the keys add to.
struct FoundKeys {
    FoundList<std::uint32_t> ipv4_networks;
    FoundList<uint128> ipv6_networks;
    FoundList<std::uint32_t> ipv4_addresses;
    FoundList<uint128> ipv6_addresses;
    FoundList<std::size_t> entries;  // as entry_key numbers them
    FoundList<std::uint64_t> ipv4_pairs;
    FoundList<Ipv6Pair> ipv6_pairs;
    uint128 counted = 0;
    std::vector<Address> line;  // the distinct addresses of the line at hand, for --lines
    // With --lines, of a piece that holds part of a line in pieces (the rest of the line
    // before, or a line that runs on): the distinct addresses of that part, which count
    // once the line's last piece is taken.
    std::vector<Address> part_of_line;

    void clear() {
        ipv4_networks.clear();
        ipv6_networks.clear();
        ipv4_addresses.clear();
        ipv6_addresses.clear();
        entries.clear();
        ipv4_pairs.clear();
        ipv6_pairs.clear();
        counted = 0;
    }
};

// Finds the keys of blocks of lines, of lines that weigh a number each and of packets
// for each view; it only reads the settings and lists, so any number of threads share one.
class KeyFinder {
public:
    KeyFinder(const Settings& settings, const EntryList& lists)
        : settings_(settings), lists_(lists), networks_(settings.ipv4_prefix, settings.ipv6_prefix) {}

    // Every occurrence of an address in a block of lines, or with --lines each address
    // once a line; each counts one.
    void find(std::string_view lines, FoundKeys& keys) const {
        AddressScanner scanner(lines);
        FoundAddress found;
        if (!settings_.lines) {
            while (scanner.next(found)) add(keys, found.address, 1);
            return;
        }
        std::size_t line_end = 0;
        while (scanner.next(found)) {
            if (found.begin >= line_end) {
                add_line(keys, 1);
                std::size_t line_feed = lines.find('\n', found.end);
                line_end = line_feed == std::string_view::npos ? lines.size() : line_feed + 1;
            }
            note_in_line(keys, found.address);
        }
        add_line(keys, 1);
    }

    // As find, for a piece of the engine that may hold parts of a line in pieces (see
    // ParallelLines::cut_long_lines): the part's distinct addresses go to part_of_line.
    void find_in_piece(std::string_view text, bool continues, bool runs_on, FoundKeys& keys) const {
        keys.part_of_line.clear();
        if (!settings_.lines || !(continues || runs_on)) {
            find(text, keys);
            return;
        }
        // A piece that runs on is part of one line, whole.
        std::size_t line_feed = runs_on ? std::string_view::npos : text.find('\n');
        std::size_t part_end = line_feed == std::string_view::npos ? text.size() : line_feed + 1;
        AddressScanner scanner(text.substr(0, part_end));
        FoundAddress found;
        while (scanner.next(found)) note_address(keys.part_of_line, found.address);
        find(text.substr(part_end), keys);
    }

    // Adds the addresses of a part of a line in pieces to those of the line so far.
    static void note_part_of_line(std::vector<Address>& line, const std::vector<Address>& part) {
        for (Address address : part) note_address(line, address);
    }
    // Counts a line in pieces, whose distinct addresses are `line`, as find counts a line.
    void add_line_in_pieces(std::vector<Address>& line, FoundKeys& keys) const {
        keys.line.swap(line);
        add_line(keys, 1);
        line.clear();
    }

    // The addresses of one line, each weighing `weight`, or with --lines each once.
    void find_weighed(std::string_view line, std::uint64_t weight, FoundKeys& keys) const {
        AddressScanner scanner(line);
        FoundAddress found;
        while (scanner.next(found)) {
            if (settings_.lines) {
                note_in_line(keys, found.address);
            } else {
                add(keys, found.address, weight);
            }
        }
        if (settings_.lines) add_line(keys, weight);
    }

    // The addresses of a packet that count, or its pair, weighing `weight`.
    void add_packet(const PacketAddresses& packet, std::uint64_t weight, FoundKeys& keys) const {
        if (settings_.view == TallyView::pairs) {
            add_pair(keys, packet.source, packet.destination, weight);
            return;
        }
        bool source = settings_.sides != PacketSides::destination;
        bool destination = settings_.sides != PacketSides::source;
        if (settings_.lines) {
            // The packet is the line: an address that is both source and destination once.
            if (source) note_in_line(keys, packet.source);
            if (destination) note_in_line(keys, packet.destination);
            add_line(keys, weight);
            return;
        }
        if (source) add(keys, packet.source, weight);
        if (destination) add(keys, packet.destination, weight);
    }

    // Whether a line holds an address: the cheap test before its weight is read.
    static bool may_hold_address(std::string_view line) {
        AddressScanner scanner(line);
        FoundAddress found;
        return scanner.next(found);
    }

private:
    // An occurrence counts once, or its weight, for its network, its address or its entry.
    void add(FoundKeys& keys, Address address, std::uint64_t weight) const {
        // A weight of nothing adds nothing: no key is kept with a count of 0.
        if (weight == 0) return;
        keys.counted += weight;
        switch (settings_.view) {
            case TallyView::networks: add_network(keys, address, weight); break;
            case TallyView::distinct:
            case TallyView::heavy_hitters: add_address(keys, address, weight); break;
            case TallyView::entries: keys.entries.add(entry_key(lists_, address), weight, settings_.weighted()); break;
            case TallyView::pairs: break;
        }
    }

    void add_pair(FoundKeys& keys, Address source, Address destination, std::uint64_t weight) const {
        if (weight == 0) return;
        keys.counted += weight;
        uint128 from = networks_.key_of(source);
        uint128 to = networks_.key_of(destination);
        if (source.family == Family::ipv4) {
            keys.ipv4_pairs.add(PairTally::ipv4_pair(static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to)),
                                weight, settings_.weighted());
        } else {
            keys.ipv6_pairs.add({from, to}, weight, settings_.weighted());
        }
    }

    void add_network(FoundKeys& keys, Address address, std::uint64_t weight) const {
        uint128 key = networks_.key_of(address);
        if (address.family == Family::ipv4) {
            keys.ipv4_networks.add(static_cast<std::uint32_t>(key), weight, settings_.weighted());
        } else {
            keys.ipv6_networks.add(key, weight, settings_.weighted());
        }
    }

    void add_address(FoundKeys& keys, Address address, std::uint64_t weight) const {
        if (address.family == Family::ipv4) {
            keys.ipv4_addresses.add(static_cast<std::uint32_t>(address.bits), weight, settings_.weighted());
        } else {
            keys.ipv6_addresses.add(address.bits, weight, settings_.weighted());
        }
    }

    static void note_address(std::vector<Address>& line, Address address) {
        if (std::find(line.begin(), line.end(), address) == line.end()) line.push_back(address);
    }
    static void note_in_line(FoundKeys& keys, Address address) { note_address(keys.line, address); }

    // The distinct addresses of one line: each network, or entry, counts the line once.
    void add_line(FoundKeys& keys, std::uint64_t weight) const {
        if (weight == 0) keys.line.clear();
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
                    if (first) add_network(keys, address, weight);
                    if (settings_.view == TallyView::distinct) add_address(keys, address, weight);
                    break;
                }
                case TallyView::heavy_hitters: add_address(keys, address, weight); break;
                case TallyView::entries: {
                    std::size_t entry = entry_key(lists_, address);
                    bool first = std::none_of(line.begin(), earlier, [&](Address other) {
                        return counted_together(entry, entry_key(lists_, other));
                    });
                    if (first) keys.entries.add(entry, weight, settings_.weighted());
                    break;
                }
                case TallyView::pairs: break;
            }
        }
        if (!line.empty()) keys.counted += weight;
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
