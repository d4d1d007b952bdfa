// netsift tally: the addresses found in text, counted by network.
#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "address/address_scanner.h"
#include "address/entry_list.h"
#include "address/reader.h"
#include "address/tally.h"
#include "address/text.h"
#include "cli/jobs_option.h"
#include "cli/number_option.h"
#include "cli/options.h"
#include "cli/prefix_option.h"
#include "cli/streamed_input.h"
#include "cli/usage_messages.h"
#include "commands/commands.h"
#include "io/buffer_text.h"
#include "io/escape.h"
#include "io/line_reader.h"
#include "lists/entry_list.h"
#include "threads/parallel_for.h"
#include "threads/parallel_lines.h"

namespace netsift {

namespace {

enum TallyOption {
    by4_option,
    by6_option,
    top_option,
    min_option,
    distinct_option,
    hhh_option,
    in_option,
    json_option,
    lines_option,
    counts_option,
    jobs_option,
};

constexpr OptionSpec own_options[] = {
    {by4_option, "by4", 0, true},
    {by6_option, "by6", 0, true},
    {top_option, "top", 0, true},
    {min_option, "min", 0, true},
    {distinct_option, "distinct", 0, false},
    {hhh_option, "hhh", 0, true},
    {in_option, "in", 'f', true},
    {json_option, "json", 0, false},
    {lines_option, "lines", 0, false},
    {counts_option, "counts", 0, false},
    jobs_option_spec(jobs_option),
};
// --in reads its lists as sift -f does, tables included.
constexpr auto tally_options = with_layout_options(own_options);

enum class View { networks, distinct, heavy_hitters, entries };

struct Settings {
    View view = View::networks;
    int ipv4_prefix = 32;
    int ipv6_prefix = 128;
    bool has_top = false;
    std::uint64_t top = 0;
    std::uint64_t min = 0;
    HeavyShare share;
    bool json = false;
    bool lines = false;
    bool counts = false;

    int prefix(Family family) const { return family == Family::ipv4 ? ipv4_prefix : ipv6_prefix; }
    // The length every count must be known at: the addresses themselves for the views
    // that look at them one by one.
    int needed_prefix(Family family) const { return view == View::networks ? prefix(family) : bit_width(family); }
};

// The longest record: a JSON line of an entry range of two IPv6 addresses and counts.
constexpr std::size_t record_capacity = 320;

constexpr std::uint64_t largest_count = ~std::uint64_t{0};

// A percentage above 0 and up to 100, in decimal with up to nine digits after the point,
// kept exactly as units of 10^-digits.
bool read_percentage(std::string_view text, HeavyShare& share) {
    std::size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if ((whole.empty() && fraction.empty()) || whole.size() > 3 || fraction.size() > 9) return false;
    if (point != std::string_view::npos && fraction.empty()) return false;
    std::uint64_t value = 0;
    std::uint64_t units = 1;
    for (char c : whole) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    for (char c : fraction) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        units *= 10;
    }
    if (value == 0 || value > 100 * units) return false;
    share.percent_units = value;
    share.units = units;
    return true;
}

// The network of a key, bare when it is one address and the view allows.
template <class Bits>
char* put_network(char* out, Bits key, int prefix, bool bare) {
    // The common line, one IPv4 address, goes straight to its writer.
    if constexpr (sizeof(Bits) == 4) {
        if (bare && prefix == 32) return write_ipv4(out, key);
    }
    Address address = sizeof(Bits) == 4 ? Address::ipv4(static_cast<std::uint32_t>(key)) : Address::ipv6(key);
    if (bare && prefix == bit_width(address.family)) return write_address(out, address);
    return write_network(out, {address, prefix});
}

// Writes the lines of the answer in order, with --top and --min applied.
class AnswerWriter {
public:
    AnswerWriter(OutputStream& out, const Settings& settings) : out_(out), settings_(settings) {}

    // False once no more lines are wanted: --top reached, the output gone.
    bool wanted(std::uint64_t count) const {
        return !out_.failed() && (!settings_.has_top || written_ < settings_.top) && count >= settings_.min;
    }

    // COUNT [SECOND] NETWORK, or its JSON record; `second_key` names the second count in
    // JSON ("distinct", "total"), empty for none.
    template <class Bits>
    void write(std::uint64_t count, std::string_view second_key, std::uint64_t second, Bits key, int prefix,
               bool bare) {
        char* p = out_.reserve(record_capacity);
        if (settings_.json) {
            p = put_text(p, "{\"network\": \"");
            p = put_network(p, key, prefix, bare);
            p = put_text(p, "\", \"count\": \"");
            p = write_decimal(p, count);
            if (!second_key.empty()) {
                p = put_text(p, "\", \"");
                p = put_text(p, second_key);
                p = put_text(p, "\": \"");
                p = write_decimal(p, second);
            }
            p = put_text(p, "\"}");
        } else {
            p = write_decimal(p, count);
            *p++ = ' ';
            if (!second_key.empty()) {
                p = write_decimal(p, second);
                *p++ = ' ';
            }
            p = put_network(p, key, prefix, bare);
        }
        finish(p);
    }

    // COUNT ENTRY LABEL, or `COUNT outside` for a null entry. The entry's text and its
    // label may be of any length: blanks around a range's dash are not limited.
    void write_entry(std::uint64_t count, std::string_view entry, std::string_view label, bool outside) {
        char* p = out_.reserve(record_capacity);
        if (settings_.json) {
            if (outside) {
                p = put_text(p, "{\"network\": null, \"count\": \"");
                p = write_decimal(p, count);
                finish(put_text(p, "\", \"label\": null}"));
                return;
            }
            out_.commit(put_text(p, "{\"network\": \""));
            write_json_string_content(out_, entry);
            p = put_text(out_.reserve(record_capacity), "\", \"count\": \"");
            p = write_decimal(p, count);
            out_.commit(put_text(p, "\", \"label\": \""));
            write_json_string_content(out_, label);
            finish(put_text(out_.reserve(record_capacity), "\"}"));
            return;
        }
        p = write_decimal(p, count);
        *p++ = ' ';
        if (outside) {
            finish(put_text(p, "outside"));
            return;
        }
        out_.commit(p);
        out_.write(entry);
        out_.put(' ');
        out_.write(label);
        finish(out_.reserve(record_capacity));
    }

private:
    void finish(char* p) {
        out_.commit(put_text(p, out_.line_end()));
        ++written_;
    }

    OutputStream& out_;
    const Settings& settings_;
    std::uint64_t written_ = 0;
};

// The entry of --in an occurrence counts for: the narrowest holding it, else the one
// past the last, which stands for those outside every entry.
std::size_t entry_key(const EntryList& lists, Address address) {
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
            case View::networks: add_network(keys, address); break;
            case View::distinct:
            case View::heavy_hitters: add_address(keys, address); break;
            case View::entries: keys.entries.push_back(entry_key(lists_, address)); break;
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
                case View::networks:
                case View::distinct: {
                    uint128 key = networks_.key_of(address);
                    bool first = std::none_of(line.begin(), earlier, [&](Address other) {
                        return other.family == address.family && networks_.key_of(other) == key;
                    });
                    if (first) add_network(keys, address);
                    if (settings_.view == View::distinct) add_address(keys, address);
                    break;
                }
                case View::heavy_hitters: add_address(keys, address); break;
                case View::entries: {
                    std::size_t entry = entry_key(lists_, address);
                    bool first = std::none_of(line.begin(), earlier,
                                              [&](Address other) { return entry_key(lists_, other) == entry; });
                    if (first) keys.entries.push_back(entry);
                    break;
                }
            }
        }
        if (!line.empty()) ++keys.counted;
        keys.line.clear();
    }

    const Settings& settings_;
    const EntryList& lists_;
    AddressTally networks_;  // its prefixes alone: the key of an address's network
};

// What is counted for each view.
class Counter {
public:
    Counter(const Settings& settings, const EntryList& lists)
        : settings_(settings),
          lists_(lists),
          networks_(settings.ipv4_prefix, settings.ipv6_prefix),
          entry_counts_(settings.view == View::entries ? lists.size() + 1 : 0) {}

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
            case View::networks: networks_.add(address, count); break;
            case View::distinct:
            case View::heavy_hitters: addresses_.add(address, count); break;
            case View::entries: entry_counts_[entry_key(lists_, address)] += count; break;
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

// Counts the text of the inputs: on one thread block by block, else each piece's keys
// found on the engine's threads and counted as the pieces are taken, in the input's
// order, so that the counts, a failed read's among them, are those of one thread.
bool count_keys_in_text(CommandContext& context, std::span<const std::string_view> paths, unsigned jobs,
                        const KeyFinder& finder, Counter& counter) {
    if (jobs <= 1) {
        FoundKeys keys;
        return read_streamed_text(context, paths, [&](std::string_view lines) {
            keys.clear();
            finder.find(lines, keys);
            counter.add(keys);
        });
    }
    // Pieces of a quarter block keep the slots under way, two a thread, to a few megabytes
    // beside the counts.
    ParallelLines engine(jobs, std::max<std::size_t>(default_block_size() / 4, 2));
    std::vector<FoundKeys> pieces(engine.slots());
    return for_each_streamed_input(context, paths, [&](LineReader& reader) {
        engine.run(
            reader,
            [&](std::size_t slot, unsigned, std::string_view lines) {
                pieces[slot].clear();
                finder.find(lines, pieces[slot]);
            },
            [&](std::size_t slot) {
                counter.add(pieces[slot]);
                return true;
            });
    });
}

constexpr std::string_view counts_overflow = "the counts add up past 18446744073709551615";

// One line of `COUNT NETWORK`: false for a blank line; else its count and network, or in
// `reason` (empty for a good line) why it is bad.
bool read_counts_line(std::string_view line, const Settings& settings, std::uint64_t& count, Network& network,
                      std::string& reason) {
    std::size_t begin = line.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos) return false;
    std::size_t end = line.find_first_of(" \t", begin);
    std::string_view count_field = line.substr(begin, end == std::string_view::npos ? end : end - begin);
    ReadProblem problem;
    reason.clear();
    if (!read_whole_number(count_field, std::uint64_t{0}, largest_count, count)) {
        reason = "not a count: expected COUNT NETWORK";
    } else if (end == std::string_view::npos) {
        reason = "no network after the count";
    } else if (!read_network(line.substr(end), network, problem)) {
        reason = problem.text();
    } else if (int needed = settings.needed_prefix(network.address.family); network.prefix < needed) {
        reason = "a /" + std::to_string(network.prefix) + " is wider than the /" + std::to_string(needed) + " counted";
    }
    return true;
}

// The lines of a piece of --counts input that count or are bad, read on a thread and
// added or reported as the pieces are taken, in the input's order: a sum past 2^64 - 1
// is told at the line of one thread.
struct CountsPiece {
    struct Line {
        std::uint64_t number;  // within the piece
        Address address;
        std::uint64_t count;
    };
    std::vector<Line> lines;
    PackedTexts reasons;  // of each line: empty for a good one
    std::uint64_t line_count = 0;

    void read(std::string_view text, const Settings& settings) {
        lines.clear();
        reasons.clear();
        line_count = 0;
        std::string reason;
        for_each_piece_line(text, SIZE_MAX, [&](std::string_view line, bool) {
            ++line_count;
            std::uint64_t count = 0;
            Network network;
            if (!read_counts_line(line, settings, count, network, reason)) return;
            if (reason.empty() && count == 0) return;
            reasons.add(reason);
            lines.push_back({line_count, network_address(network), count});
        });
    }
};

// Reads `COUNT NETWORK` lines (blank lines skipped) and adds them up, on one thread or
// on `jobs`. False after reporting each bad line or an unreadable input.
bool read_counts(CommandContext& context, std::span<const std::string_view> paths, const Settings& settings,
                 unsigned jobs, Counter& counter) {
    bool good = true;
    auto add = [&](const LineReader& reader, std::uint64_t line_number, Address address, std::uint64_t count,
                   std::string_view reason) {
        if (reason.empty() && count > 0 && !counter.add_count(address, count)) reason = counts_overflow;
        if (reason.empty()) return;
        context.report_line(reader.name(), line_number, reason);
        good = false;
    };
    if (jobs <= 1) {
        bool readable = for_each_streamed_input(context, paths, [&](LineReader& reader) {
            std::string_view line;
            std::string reason;
            while (reader.next(line)) {
                std::uint64_t count = 0;
                Network network;
                if (!read_counts_line(line, settings, count, network, reason)) continue;
                add(reader, reader.line_number(), network_address(network), count, reason);
            }
        });
        return readable && good;
    }
    // A piece's lines take some three times its bytes: smaller blocks keep them to a few
    // blocks a thread.
    ParallelLines engine(jobs, std::max<std::size_t>(default_block_size() / 16, 2));
    std::vector<CountsPiece> pieces(engine.slots());
    bool readable = for_each_streamed_input(context, paths, [&](LineReader& reader) {
        std::uint64_t lines_before = 0;
        engine.run(
            reader, [&](std::size_t slot, unsigned, std::string_view text) { pieces[slot].read(text, settings); },
            [&](std::size_t slot) {
                const CountsPiece& piece = pieces[slot];
                for (std::size_t index = 0; index < piece.lines.size(); ++index) {
                    const CountsPiece::Line& line = piece.lines[index];
                    add(reader, lines_before + line.number, line.address, line.count, piece.reasons[index]);
                }
                lines_before += piece.line_count;
                return true;
            });
    });
    return readable && good;
}

void write_networks(AnswerWriter& writer, Counter& counter, const Settings& settings) {
    // The merge buffer of a family's counts is the scratch of its sort: its pages are
    // touched once.
    std::vector<Counted<std::uint32_t>> ipv4_scratch;
    auto ipv4 = counter.networks().ipv4.take_sorted(ipv4_scratch);
    sort_by_count(ipv4, ipv4_scratch);
    ipv4_scratch = {};
    std::vector<Counted<uint128>> ipv6_scratch;
    auto ipv6 = counter.networks().ipv6.take_sorted(ipv6_scratch);
    sort_by_count(ipv6, ipv6_scratch);
    visit_by_count(ipv4, ipv6, [](const auto& record) { return record.count; }, [&](const auto& record) {
        if (!writer.wanted(record.count)) return;
        constexpr Family family = sizeof(decltype(record.key)) == 4 ? Family::ipv4 : Family::ipv6;
        writer.write(record.count, "", 0, record.key, settings.prefix(family), true);
    });
}

template <class Bits>
std::vector<CountedDistinct<Bits>> distinct_records(KeyCounts<Bits>& addresses, KeyCounts<Bits>& networks,
                                                    const Settings& settings, int width) {
    auto records = group_distinct(addresses.take_sorted(), width,
                                  settings.prefix(width == 32 ? Family::ipv4 : Family::ipv6));
    if (settings.lines) {
        // Lines are counted once a network, not once an address: the network table's counts,
        // whose keys are the same networks in the same order.
        auto lines = networks.take_sorted();
        for (std::size_t at = 0; at < records.size(); ++at) records[at].count = lines[at].count;
    }
    sort_by_count(records);
    return records;
}

void write_distinct(AnswerWriter& writer, Counter& counter, const Settings& settings) {
    auto ipv4 = distinct_records(counter.addresses().ipv4, counter.networks().ipv4, settings, 32);
    auto ipv6 = distinct_records(counter.addresses().ipv6, counter.networks().ipv6, settings, 128);
    visit_by_count(ipv4, ipv6, [](const auto& record) { return record.count; }, [&](const auto& record) {
        if (!writer.wanted(record.count)) return;
        constexpr Family family = sizeof(decltype(record.key)) == 4 ? Family::ipv4 : Family::ipv6;
        writer.write(record.count, "distinct", record.distinct, record.key, settings.prefix(family), true);
    });
}

void write_heavy_hitters(AnswerWriter& writer, Counter& counter, const Settings& settings) {
    auto ipv4_addresses = counter.addresses().ipv4.take_sorted();
    auto ipv6_addresses = counter.addresses().ipv6.take_sorted();
    // The share is of every address counted, both families together; with --lines a line
    // counts once for each address it holds.
    HeavyShare share = settings.share;
    for (const auto& record : ipv4_addresses) share.total += record.count;
    for (const auto& record : ipv6_addresses) share.total += record.count;
    auto ipv4 = heavy_hitters(ipv4_addresses, 32, share);
    auto ipv6 = heavy_hitters(ipv6_addresses, 128, share);
    sort_heavy_hitters(ipv4);
    sort_heavy_hitters(ipv6);
    visit_by_count(ipv4, ipv6, [](const auto& hitter) { return hitter.discounted; }, [&](const auto& hitter) {
        if (!writer.wanted(hitter.discounted)) return;
        writer.write(hitter.discounted, "total", hitter.total, hitter.key, hitter.prefix, false);
    });
}

void write_entries(AnswerWriter& writer, Counter& counter, const EntryList& lists) {
    std::vector<std::uint64_t>& counts = counter.entry_counts();
    std::vector<std::uint32_t> order;
    for (std::size_t entry = 0; entry < lists.size(); ++entry) {
        if (counts[entry] > 0) order.push_back(static_cast<std::uint32_t>(entry));
    }
    // By count, then in address order (IPv4 first; of two entries from one address the
    // wider first), then as given.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (counts[a] != counts[b]) return counts[a] > counts[b];
        AddressRange range_a = lists.range(a);
        AddressRange range_b = lists.range(b);
        if (range_a.family != range_b.family) return range_a.family < range_b.family;
        if (range_a.first != range_b.first) return range_a.first < range_b.first;
        return range_a.last > range_b.last;
    });
    std::string label;
    for (std::uint32_t entry : order) {
        if (!writer.wanted(counts[entry])) continue;
        label.clear();
        lists.write_shown_label(entry, [&](std::string_view part) { label += part; });
        writer.write_entry(counts[entry], lists.text(entry), label, false);
    }
    std::uint64_t outside = counts[lists.size()];
    if (outside > 0 && writer.wanted(outside)) writer.write_entry(outside, "", "", true);
}

// Reads the options into settings; a usage error's message otherwise.
std::string read_settings(const ParsedArguments& parsed, Settings& settings) {
    bool by = parsed.has(by4_option) || parsed.has(by6_option);
    bool distinct = parsed.has(distinct_option);
    bool heavy = parsed.has(hhh_option);
    bool in = parsed.has(in_option);
    std::string_view by_name = parsed.has(by4_option) ? "--by4" : "--by6";
    if (heavy && (by || distinct)) return usage::exclusive("--hhh", by ? by_name : "--distinct");
    if (in && (by || distinct || heavy)) return usage::exclusive("--in", by ? by_name : distinct ? "--distinct" : "--hhh");
    settings.view = heavy ? View::heavy_hitters : in ? View::entries : distinct ? View::distinct : View::networks;
    settings.json = parsed.has(json_option);
    settings.lines = parsed.has(lines_option);
    settings.counts = parsed.has(counts_option);
    if (settings.lines && settings.counts) return usage::exclusive("--lines", "--counts");
    ReadProblem problem;
    std::string refusal;
    for (const ParsedOption& option : parsed.options) {
        std::string_view value = option.value;
        switch (option.id) {
            case by4_option:
            case by6_option: {
                Family family = option.id == by4_option ? Family::ipv4 : Family::ipv6;
                std::string_view name = option.id == by4_option ? "--by4" : "--by6";
                int& prefix = family == Family::ipv4 ? settings.ipv4_prefix : settings.ipv6_prefix;
                if (!read_prefix_option(value, family, prefix, problem)) {
                    return usage::bad_value(name, problem.text());
                }
                break;
            }
            case top_option:
                if (!read_number_option("--top", value, std::uint64_t{0}, largest_count, settings.top, refusal)) {
                    return refusal;
                }
                settings.has_top = true;
                break;
            case min_option:
                if (!read_number_option("--min", value, std::uint64_t{0}, largest_count, settings.min, refusal)) {
                    return refusal;
                }
                break;
            case hhh_option:
                if (!read_percentage(value, settings.share)) {
                    return usage::bad_value("--hhh", "not a percentage above 0 and up to 100: " + std::string(value));
                }
                break;
            default: break;
        }
    }
    return "";
}

}  // namespace

int run_tally(CommandContext& context, Arguments arguments) {
    ParsedArguments parsed = parse_options(tally_options, arguments);
    if (!parsed.ok()) return context.usage_error(parsed.error);
    Settings settings;
    if (std::string message = read_settings(parsed, settings); !message.empty()) return context.usage_error(message);
    unsigned jobs = 1;
    if (!read_jobs(context, parsed, jobs_option, jobs)) return 2;
    LineLayout layout;
    if (!read_layout(context, parsed, layout)) return 2;

    // Every list is read before any text, so a bad entry stops the run before it begins.
    EntryList lists;
    if (settings.view == View::entries) {
        std::vector<std::string_view> paths = parsed.values(in_option);
        std::unique_ptr<EntryThreads> threads;  // none for one thread
        if (jobs > 1) threads = std::make_unique<EntryThreads>(jobs);
        if (!read_entry_files(context, paths, layout, lists, threads.get()).good()) return 2;
        if (!lists.fits_index()) {
            context.report(context.name, "too many entries");
            return 2;
        }
        lists.index_narrowest(sort_tasks(jobs));
    }
    std::span<const std::string_view> operands = parsed.operands;
    if (context.would_wait_on_terminal(operands.size())) return context.print_usage();

    Counter counter(settings, lists);
    bool good = settings.counts ? read_counts(context, operands, settings, jobs, counter)
                                : count_keys_in_text(context, operands, jobs, KeyFinder(settings, lists), counter);

    AnswerWriter writer(context.out, settings);
    switch (settings.view) {
        case View::networks: write_networks(writer, counter, settings); break;
        case View::distinct: write_distinct(writer, counter, settings); break;
        case View::heavy_hitters: write_heavy_hitters(writer, counter, settings); break;
        case View::entries: write_entries(writer, counter, lists); break;
    }
    if (!good) return 2;
    return counter.empty() ? 1 : 0;
}

}  // namespace netsift
