// merge, common, except, diff, compare and overlaps on any lists of entries. The input
// holds up to four lists separated by lines "%%"; a first line "%%table" reads them as CSV
// with the entry in field 2. What merge prints must be sorted, disjoint, not mergeable by
// neighbours, and hold exactly the addresses of the entries; common and except must hold
// exactly what every list holds and what the first holds and no other; diff's sides, plain
// and reduced, what only one of the first two lists holds; compare's counts those of the plain sets; and
// overlaps every pair of entries that share an address. A plain reference checks
// membership one address at a time at every point where it may change, and reads plain
// lines with its own rule of comments and P2P names.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "address/entry_line.h"
#include "address/reader.h"
#include "address/text.h"
#include "fuzz/fuzz_check.h"
#include "tests/support/command_harness.h"

namespace {

using netsift::AddressRange;
using netsift::Family;
using netsift::uint128;
using netsift::fuzzing::require;

// An address of either family.
struct Point {
    Family family;
    uint128 bits;
};

struct Interval {
    Family family;
    uint128 first;
    uint128 last;
};

bool holds(const std::vector<Interval>& intervals, Point point) {
    for (const Interval& interval : intervals) {
        if (interval.family == point.family && interval.first <= point.bits && point.bits <= interval.last) {
            return true;
        }
    }
    return false;
}

struct Entry {
    Interval interval;
    std::size_t line;
};

// One list as the reference reads it: its entries with their line numbers, and how many
// lines it refuses.
struct ReferenceList {
    std::vector<Entry> entries;
    std::vector<Interval> intervals;
    std::size_t bad_lines = 0;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// A plain line by its rule: all before the first # or ; is the entry, and an entry whose
// text after the last colon is two IPv4 addresses about a dash is a P2P line.
std::string_view plain_entry(std::string_view line) {
    std::string_view entry = trimmed(line.substr(0, line.find_first_of("#;")));
    std::size_t colon = entry.rfind(':');
    if (colon == std::string_view::npos) return entry;
    std::string_view range = trimmed(entry.substr(colon + 1));
    std::size_t dash = range.find('-');
    std::uint32_t ignored = 0;
    netsift::ReadProblem problem;
    if (dash != std::string_view::npos && netsift::read_ipv4(trimmed(range.substr(0, dash)), ignored, problem) &&
        netsift::read_ipv4(trimmed(range.substr(dash + 1)), ignored, problem)) {
        return range;
    }
    return entry;
}

constexpr netsift::LineLayout table_layout{2, 0, ','};

ReferenceList entries_of(std::string_view text, bool table) {
    ReferenceList list;
    std::size_t start = 0;
    for (std::size_t number = 1; start <= text.size(); ++number) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (number == 1 && line.starts_with("\xef\xbb\xbf")) line.remove_prefix(3);
        if (end == text.size() && line.empty()) break;
        std::string_view entry;
        netsift::ReadProblem problem;
        if (table) {
            netsift::EntryLine parts;
            if (!netsift::split_entry_line(line, table_layout, parts, problem)) {
                ++list.bad_lines;
                continue;
            }
            entry = parts.entry;
        } else {
            entry = plain_entry(line);
        }
        if (entry.empty()) continue;
        AddressRange range;
        if (!netsift::read_entry(entry, range, problem)) {
            ++list.bad_lines;
            continue;
        }
        Interval interval{range.family, range.first, range.last};
        list.entries.push_back({interval, number});
        list.intervals.push_back(interval);
    }
    return list;
}

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // Unlike in entries_of, the test is < here: after the final line feed start equals the size,
    // and no empty line is added. Empty output gives no lines, which is right for an empty result.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        require(end != std::string_view::npos, "every output line ends with a line feed");
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The blocks of CIDR output, checked to be sorted, disjoint and not mergeable by neighbours.
std::vector<Interval> blocks_of(std::string_view output) {
    std::vector<Interval> blocks;
    int previous_prefix = -1;
    for (std::string_view line : lines_of(output)) {
        netsift::Network network;
        netsift::ReadProblem problem;
        require(netsift::read_network(line, network, problem), "every line is a network", line);
        require(network_address(network) == network.address, "no host bits are printed", line);
        Interval block{network.address.family, network.address.bits, last_address(network).bits};
        if (!blocks.empty()) {
            const Interval& before = blocks.back();
            bool same_family = before.family == block.family;
            require(before.family < block.family || (same_family && before.last < block.first),
                    "blocks are sorted and disjoint", line);
            // Two halves of one block would be one line.
            bool siblings = same_family && previous_prefix == network.prefix && network.prefix > 0 &&
                            before.last + 1 == block.first &&
                            ((before.first >> (netsift::bit_width(network.address.family) - network.prefix)) & 1) == 0;
            require(!siblings, "no two neighbours make one block", line);
        }
        blocks.push_back(block);
        previous_prefix = network.prefix;
    }
    return blocks;
}

// The ranges of --ranges output, checked to be sorted with a gap between each and the next.
std::vector<Interval> ranges_of(std::string_view output) {
    std::vector<Interval> ranges;
    for (std::string_view line : lines_of(output)) {
        AddressRange range;
        netsift::ReadProblem problem;
        require(line.find('-') != std::string_view::npos && netsift::read_entry(line, range, problem),
                "every line is a range", line);
        Interval interval{range.family, range.first, range.last};
        if (!ranges.empty()) {
            const Interval& before = ranges.back();
            require(before.family < interval.family ||
                        (before.family == interval.family && before.last < interval.first &&
                         before.last + 1 != interval.first),
                    "ranges are sorted, with gaps between", line);
        }
        ranges.push_back(interval);
    }
    return ranges;
}

// Every point where membership in any of the interval lists may change.
std::vector<Point> turning_points(const std::vector<std::vector<Interval>>& lists) {
    std::vector<Point> points = {{Family::ipv4, 0}, {Family::ipv6, 0}};
    for (const std::vector<Interval>& list : lists) {
        for (const Interval& interval : list) {
            points.push_back({interval.family, interval.first});
            if (interval.first != 0) points.push_back({interval.family, interval.first - 1});
            points.push_back({interval.family, interval.last});
            if (interval.last != netsift::all_ones(interval.family)) points.push_back({interval.family, interval.last + 1});
        }
    }
    return points;
}

template <class Expected>
void check_membership(const std::vector<std::vector<Interval>>& lists, const std::vector<Interval>& printed,
                      Expected expected, std::string_view what) {
    std::vector<std::vector<Interval>> all = lists;
    // The printed intervals add their own turning points, so an address printed in excess is
    // caught even far from every entry.
    all.push_back(printed);
    for (Point point : turning_points(all)) {
        require(holds(printed, point) == expected(point), what);
    }
}

netsift::testing::CommandResult run(const std::vector<std::string>& files, std::vector<std::string> arguments,
                                    bool table, std::initializer_list<int> exit_codes = {0, 2}) {
    netsift::testing::MemoryFiles memory;
    if (table) arguments.insert(arguments.begin() + 1, {"--field", "2", "--delimiter", ","});
    for (std::size_t index = 0; index < files.size(); ++index) {
        std::string name(1, static_cast<char>('a' + index));
        memory.files[name] = files[index];
        arguments.push_back(name);
    }
    netsift::testing::CommandResult result = netsift::testing::run_in_memory(memory, arguments);
    bool expected = false;
    for (int code : exit_codes) expected = expected || result.exit_code == code;
    require(expected, "the exit code is one the command gives", arguments[0]);
    return result;
}

// The number of addresses where `member` holds: membership is constant between the
// turning points, so each stretch counts whole.
template <class Member>
std::string count_where(const std::vector<std::vector<Interval>>& lists, Member member) {
    std::vector<Point> points = turning_points(lists);
    std::sort(points.begin(), points.end(), [](Point a, Point b) {
        return a.family != b.family ? a.family < b.family : a.bits < b.bits;
    });
    netsift::AddressCount total;
    for (std::size_t index = 0; index < points.size(); ++index) {
        Point point = points[index];
        if (index + 1 < points.size() && points[index + 1].family == point.family && points[index + 1].bits == point.bits) {
            continue;
        }
        bool last_of_family = index + 1 == points.size() || points[index + 1].family != point.family;
        uint128 end = last_of_family ? netsift::all_ones(point.family) : points[index + 1].bits - 1;
        if (member(point)) total = total + netsift::count_from_to(point.bits, end);
    }
    char digits[netsift::count_text_capacity];
    return std::string(digits, netsift::write_count(digits, total));
}

// diff's lines: each side sorted and disjoint from the other, as one list in address order;
// with `shaping`, in other blocks of the same addresses.
void check_diff(const std::vector<std::string>& files, const std::vector<ReferenceList>& lists, bool table,
                std::vector<std::string> shaping = {}) {
    std::vector<std::string> pair = {files[0], files[1]};
    shaping.insert(shaping.begin(), "diff");
    netsift::testing::CommandResult result = run(pair, shaping, table, {0, 1, 2});
    std::vector<Interval> added, removed, all;
    for (std::string_view line : lines_of(result.standard_output)) {
        require(line.size() > 2 && (line[0] == '+' || line[0] == '-') && line[1] == ' ', "a diff line is marked", line);
        netsift::Network network;
        netsift::ReadProblem problem;
        require(netsift::read_network(line.substr(2), network, problem), "a diff line holds a network", line);
        Interval block{network.address.family, network_address(network).bits, last_address(network).bits};
        require(all.empty() || all.back().family < block.family ||
                    (all.back().family == block.family && all.back().last < block.first),
                "diff's lines are sorted and disjoint", line);
        all.push_back(block);
        (line[0] == '+' ? added : removed).push_back(block);
    }
    std::vector<std::vector<Interval>> both = {lists[0].intervals, lists[1].intervals};
    check_membership(both, added, [&](Point point) { return holds(both[1], point) && !holds(both[0], point); },
                     "diff + holds what only NEW holds");
    check_membership(both, removed, [&](Point point) { return holds(both[0], point) && !holds(both[1], point); },
                     "diff - holds what only OLD holds");
    int expected = lists[0].bad_lines + lists[1].bad_lines > 0 ? 2 : all.empty() ? 0 : 1;
    require(result.exit_code == expected, "diff's exit code says whether the lists differ");
}

// compare --csv: every pair's four counts from the plain sets.
void check_compare(const std::vector<std::string>& files, const std::vector<ReferenceList>& lists, bool table) {
    netsift::testing::CommandResult result = run(files, {"compare", "--csv"}, table, {0, 2});
    std::vector<std::string_view> rows = lines_of(result.standard_output);
    std::size_t row = 1;
    for (std::size_t a = 0; a < lists.size(); ++a) {
        for (std::size_t b = a + 1; b < lists.size(); ++b, ++row) {
            std::vector<std::vector<Interval>> two = {lists[a].intervals, lists[b].intervals};
            std::string expected = std::string(1, static_cast<char>('a' + a)) + "," + static_cast<char>('a' + b) + "," +
                                   count_where(two, [&](Point p) { return holds(two[0], p); }) + "," +
                                   count_where(two, [&](Point p) { return holds(two[1], p); }) + "," +
                                   count_where(two, [&](Point p) { return holds(two[0], p) && holds(two[1], p); }) + "," +
                                   count_where(two, [&](Point p) { return holds(two[0], p) || holds(two[1], p); });
            require(row < rows.size() && rows[row] == expected, "compare counts as the plain sets", expected);
        }
    }
    require(row == rows.size(), "compare has one row a pair");
}

// overlaps: every two entries that share an address, the earlier first, in order.
void check_overlaps(const std::vector<std::string>& files, const std::vector<ReferenceList>& lists, bool table) {
    std::vector<std::string> expected;
    struct Placed {
        std::size_t file;
        Entry entry;
    };
    std::vector<Placed> all;
    for (std::size_t file = 0; file < lists.size(); ++file) {
        for (const Entry& entry : lists[file].entries) all.push_back({file, entry});
    }
    for (std::size_t a = 0; a < all.size(); ++a) {
        for (std::size_t b = a + 1; b < all.size(); ++b) {
            const Interval& x = all[a].entry.interval;
            const Interval& y = all[b].entry.interval;
            if (x.family != y.family || x.last < y.first || y.last < x.first) continue;
            char shared[netsift::range_text_capacity];
            netsift::AddressRange range{x.family, std::max(x.first, y.first),
                                        std::min(x.last, y.last)};
            expected.push_back(std::string(1, static_cast<char>('a' + all[a].file)) + ":" +
                               std::to_string(all[a].entry.line) + " " + static_cast<char>('a' + all[b].file) + ":" +
                               std::to_string(all[b].entry.line) + " " +
                               std::string(shared, netsift::write_range(shared, range)));
        }
    }
    netsift::testing::CommandResult result = run(files, {"overlaps"}, table, {0, 1, 2});
    std::vector<std::string_view> got = lines_of(result.standard_output);
    require(got.size() == expected.size(), "overlaps gives every overlapping pair once");
    for (std::size_t index = 0; index < got.size(); ++index) {
        // FILE:LINE, ENTRY, FILE:LINE, ENTRY, SHARED: the places and the shared range.
        std::vector<std::string_view> fields;
        std::string_view rest = got[index];
        for (std::size_t tab = rest.find('\t'); tab != std::string_view::npos; tab = rest.find('\t')) {
            fields.push_back(rest.substr(0, tab));
            rest.remove_prefix(tab + 1);
        }
        fields.push_back(rest);
        require(fields.size() == 5, "an overlaps line has five fields", got[index]);
        std::string places = std::string(fields[0]) + " " + std::string(fields[2]) + " " + std::string(fields[4]);
        require(places == expected[index], "overlaps gives the pairs in order", places);
    }
    std::size_t bad = 0;
    for (const ReferenceList& list : lists) bad += list.bad_lines;
    require(result.exit_code == (bad > 0 ? 2 : expected.empty() ? 0 : 1), "overlaps' exit code");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (netsift::fuzzing::holds_binary_format(data, size)) return 0;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    bool table = text.starts_with("%%table\n");
    if (table) text.remove_prefix(8);
    std::vector<std::string> files(1);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (line == "%%" && files.size() < 4) {
            files.emplace_back();
        } else {
            files.back().append(line).append(end < text.size() ? "\n" : "");
        }
        start = end + 1;
    }
    std::vector<ReferenceList> references;
    std::vector<std::vector<Interval>> lists;
    for (const std::string& file : files) {
        references.push_back(entries_of(file, table));
        lists.push_back(references.back().intervals);
    }

    auto in_any = [&](Point point) {
        for (const std::vector<Interval>& list : lists) {
            if (holds(list, point)) return true;
        }
        return false;
    };
    std::vector<Interval> merged = blocks_of(run(files, {"merge"}, table).standard_output);
    check_membership(lists, merged, in_any, "merge holds exactly the addresses of the entries");
    std::vector<Interval> ranges = ranges_of(run(files, {"merge", "--ranges"}, table).standard_output);
    check_membership(lists, ranges, in_any, "merge --ranges holds exactly the addresses of the entries");
    check_overlaps(files, references, table);
    if (files.size() < 2) return 0;

    std::vector<Interval> common = blocks_of(run(files, {"common"}, table).standard_output);
    check_membership(lists, common, [&](Point point) {
        for (const std::vector<Interval>& list : lists) {
            if (!holds(list, point)) return false;
        }
        return true;
    }, "common holds exactly what every list holds");
    std::vector<Interval> rest = blocks_of(run(files, {"except"}, table).standard_output);
    check_membership(lists, rest, [&](Point point) {
        if (!holds(lists[0], point)) return false;
        for (std::size_t index = 1; index < lists.size(); ++index) {
            if (holds(lists[index], point)) return false;
        }
        return true;
    }, "except holds what the first list holds and no other");
    check_diff(files, references, table);
    // --reduce writes at most 1.5 times the CIDRs of each side, whatever the lists.
    check_diff(files, references, table, {"--reduce", "50"});
    check_compare(files, references, table);
    return 0;
}
