// merge, common and except on any lists of entries. The input holds up to four lists
// separated by lines "%%". What merge prints must be sorted, disjoint, not mergeable by
// neighbours, and hold exactly the addresses of the entries; common and except must hold
// exactly what every list holds and what the first holds and no other. A plain reference
// checks membership one address at a time at every point where it may change.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "address/reader.h"
#include "commands/entry_list.h"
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

// The entries of one list as the reader reads them, bad lines left out.
std::vector<Interval> entries_of(std::string_view text) {
    std::vector<Interval> intervals;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view entry = netsift::entry_text(text.substr(start, end - start));
        AddressRange range;
        netsift::ReadProblem problem;
        if (!entry.empty() && netsift::read_entry(entry, range, problem)) {
            intervals.push_back({range.family, range.first, range.last});
        }
        start = end + 1;
    }
    return intervals;
}

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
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
    all.push_back(printed);
    for (Point point : turning_points(all)) {
        require(holds(printed, point) == expected(point), what);
    }
}

netsift::testing::CommandResult run(const std::vector<std::string>& files, std::vector<std::string> arguments) {
    netsift::testing::MemoryFiles memory;
    for (std::size_t index = 0; index < files.size(); ++index) {
        std::string name(1, static_cast<char>('a' + index));
        memory.files[name] = files[index];
        arguments.push_back(name);
    }
    netsift::testing::CommandResult result = netsift::testing::run_in_memory(memory, arguments);
    require(result.exit_code == 0 || result.exit_code == 2, "the exit code is 0 or 2");
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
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
    std::vector<std::vector<Interval>> lists;
    for (const std::string& file : files) lists.push_back(entries_of(file));

    auto in_any = [&](Point point) {
        for (const std::vector<Interval>& list : lists) {
            if (holds(list, point)) return true;
        }
        return false;
    };
    std::vector<Interval> merged = blocks_of(run(files, {"merge"}).standard_output);
    check_membership(lists, merged, in_any, "merge holds exactly the addresses of the entries");
    std::vector<Interval> ranges = ranges_of(run(files, {"merge", "--ranges"}).standard_output);
    check_membership(lists, ranges, in_any, "merge --ranges holds exactly the addresses of the entries");
    if (files.size() < 2) return 0;

    std::vector<Interval> common = blocks_of(run(files, {"common"}).standard_output);
    check_membership(lists, common, [&](Point point) {
        for (const std::vector<Interval>& list : lists) {
            if (!holds(list, point)) return false;
        }
        return true;
    }, "common holds exactly what every list holds");
    std::vector<Interval> rest = blocks_of(run(files, {"except"}).standard_output);
    check_membership(lists, rest, [&](Point point) {
        if (!holds(lists[0], point)) return false;
        for (std::size_t index = 1; index < lists.size(); ++index) {
            if (holds(lists[index], point)) return false;
        }
        return true;
    }, "except holds what the first list holds and no other");
    return 0;
}
