// tally's views, each in its order.
#include "commands/tally/tally_views.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "address/heavy_hitters.h"
#include "address/pair_tally.h"
#include "address/tally.h"

namespace netsift::tallying {

namespace {

template <class Sum, class Bits>
std::vector<CountedDistinct<Bits, Sum>> distinct_records(KeyCounts<Bits>& addresses, KeyCounts<Bits>& networks,
                                                         const Settings& settings, int width) {
    auto records = group_distinct<Sum>(addresses.take_sorted(), width,
                                       settings.prefix(width == 32 ? Family::ipv4 : Family::ipv6));
    if (settings.lines) {
        // Lines are counted once a network, not once an address: the network table's counts,
        // whose keys are the same networks in the same order.
        CountedRecords<Bits> lines = networks.take_sorted();
        for (std::size_t at = 0; at < records.size(); ++at) {
            records[at].count = static_cast<Sum>(lines.count(lines.records[at]));
        }
    }
    sort_by_count(records);
    return records;
}

template <class Sum>
void write_distinct_with(AnswerWriter& writer, Counter& counter, const Settings& settings) {
    auto ipv4 = distinct_records<Sum>(counter.addresses().ipv4, counter.networks().ipv4, settings, 32);
    auto ipv6 = distinct_records<Sum>(counter.addresses().ipv6, counter.networks().ipv6, settings, 128);
    visit_by_count(ipv4, ipv6, [](const auto& record) { return record.count; }, [&](const auto& record) {
        if (!writer.wanted(record.count)) return;
        constexpr Family family = sizeof(decltype(record.key)) == 4 ? Family::ipv4 : Family::ipv6;
        writer.write(record.count, "distinct", static_cast<decltype(record.count)>(record.distinct), record.key,
                     settings.prefix(family), true);
    });
}

}  // namespace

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
    visit_by_count(ipv4, ipv6, [&](const auto& record, auto count) {
        if (!writer.wanted(count)) return;
        constexpr Family family = sizeof(decltype(record.key)) == 4 ? Family::ipv4 : Family::ipv6;
        writer.write(count, "", decltype(count){0}, record.key, settings.prefix(family), true);
    });
}

void write_distinct(AnswerWriter& writer, Counter& counter, const Settings& settings) {
    // The rows of networks are as many as the addresses at /32 and /128: their sums take
    // 64 bits while the total counted fits them, as it bounds every sum. With --lines the
    // total of lines bounds each network's count of lines, which replaces the sum of its
    // addresses' counts (that sum may wrap, unused).
    if (counter.total() < moved_count) return write_distinct_with<std::uint64_t>(writer, counter, settings);
    write_distinct_with<Count>(writer, counter, settings);
}

void write_heavy_hitters(AnswerWriter& writer, Counter& counter, const Settings& settings) {
    auto ipv4_addresses = counter.addresses().ipv4.take_sorted();
    auto ipv6_addresses = counter.addresses().ipv6.take_sorted();
    // The share is of every address counted, both families together; with --lines a line
    // counts once for each address it holds. The total counted bounds it.
    HeavyShare share = settings.share;
    share.total = ipv4_addresses.total() + ipv6_addresses.total();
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
    const EntryCounts& counts = counter.entry_counts();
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
    Count outside = counts[lists.size()];
    if (outside > 0 && writer.wanted(outside)) writer.write_entry(outside, "", "", true);
}

// By count (largest first), ties in the labels' byte order; `outside` last.
void write_labels(AnswerWriter& writer, Counter& counter, const EntryList& lists) {
    const EntryCounts& counts = counter.entry_counts();
    std::vector<std::pair<std::string, Count>> labels;
    for (std::size_t entry = 0; entry < lists.size(); ++entry) {
        if (counts[entry] == 0) continue;
        std::string& label = labels.emplace_back(std::string(), counts[entry]).first;
        lists.write_shown_label(entry, [&](std::string_view part) { label += part; });
    }
    std::sort(labels.begin(), labels.end());
    std::size_t kept = 0;
    for (std::size_t index = 0; index < labels.size(); ++index) {
        if (kept > 0 && labels[kept - 1].first == labels[index].first) {
            labels[kept - 1].second += labels[index].second;
        } else {
            if (kept != index) labels[kept] = std::move(labels[index]);
            ++kept;
        }
    }
    labels.resize(kept);
    std::stable_sort(labels.begin(), labels.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    for (const auto& [label, count] : labels) {
        if (writer.wanted(count)) writer.write_label(count, label, false);
    }
    Count outside = counts[lists.size()];
    if (outside > 0 && writer.wanted(outside)) writer.write_label(outside, "", true);
}

void write_pairs(AnswerWriter& writer, Counter& counter, const Settings& settings) {
    CountedRecords<std::uint64_t> ipv4 = counter.pairs().take_ipv4_by_count();
    std::vector<CountedIpv6Pair> ipv6 = counter.pairs().take_ipv6_by_count();
    std::size_t b = 0;
    // By count, an IPv4 pair before an IPv6 pair of the same count.
    auto write_ipv6_above = [&](Count count) {
        for (; b < ipv6.size() && ipv6[b].count > count; ++b) {
            if (writer.wanted(ipv6[b].count)) {
                writer.write_pair(ipv6[b].count, ipv6[b].pair.source, ipv6[b].pair.destination, settings.ipv6_prefix);
            }
        }
    };
    for (const Counted<std::uint64_t>& record : ipv4.records) {
        Count count = ipv4.count(record);
        write_ipv6_above(count);
        if (writer.wanted(count)) {
            writer.write_pair(count, static_cast<std::uint32_t>(record.key >> 32), static_cast<std::uint32_t>(record.key),
                              settings.ipv4_prefix);
        }
    }
    write_ipv6_above(0);
}

}  // namespace netsift::tallying
