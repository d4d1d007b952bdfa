// The records of the list commands' answers: a set's blocks or ranges, a diff's changes
// and the counts, in text or JSON, or a firewall's file.
#include "commands/sets/set_records.h"

#include <algorithm>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "address/bits.h"
#include "address/text.h"
#include "io/buffer_text.h"
#include "io/escape.h"
#include "io/piece_output.h"
#include "threads/parallel_for.h"

namespace netsift {

namespace {

// The longest record: a JSON block of two IPv6 addresses and the network, a line end.
constexpr std::size_t record_capacity = 256;

char* write_bits(char* out, std::uint32_t bits) { return write_ipv4(out, bits); }
char* write_bits(char* out, uint128 bits) { return write_ipv6(out, bits); }

// What stands before each record of a set: nothing for merge's answer, the side of a
// change for diff's.
struct Marker {
    std::string_view text;  // "+ "
    std::string_view json;  // "\"change\": \"added\", "
};

// Ends a record: with a label, " LABEL" or its JSON member; the line end.
template <class Out>
void end_record(Out& out, char* p, bool json, std::string_view label) {
    if (!label.empty()) {
        if (json) {
            out.commit(put_text(p, ", \"label\": \""));
            write_json_string_content(out, label);
            p = put_text(out.reserve(record_capacity), "\"");
        } else {
            *p++ = ' ';
            out.commit(p);
            // A label is outside text: on a terminal no byte of it may steer the screen.
            if constexpr (std::is_same_v<Out, OutputStream>) {
                out.write(shown_text(label, out.to_terminal()));
            } else {
                out.write(label);
            }
            p = out.reserve(record_capacity);
        }
    }
    if (json) *p++ = '}';
    out.commit(put_text(p, out.line_end()));
}

// Writes one range as a record, or as the records of its blocks of the plan, one a line,
// each after the marker and, with a label, before it.
template <class Bits, class Out>
void write_range_records(Out& out, const ListSettings& settings, Range<Bits> range, const PrefixPlan& plan,
                         Marker marker, std::string_view label = {}) {
    Family family = plan.family();
    if (settings.view == SetView::ranges) {
        char* p = out.reserve(record_capacity);
        p = settings.json ? put_text(put_text(p, "{"), marker.json) : put_text(p, marker.text);
        if (settings.json) p = put_text(p, "\"first\": \"");
        p = write_bits(p, range.first);
        p = put_text(p, settings.json ? "\", \"last\": \"" : "-");
        p = write_bits(p, range.last);
        if (settings.json) *p++ = '"';
        end_record(out, p, settings.json, label);
        return;
    }
    for_each_planned_block(range, plan, [&](Bits first, int prefix) {
        char* p = out.reserve(record_capacity);
        p = settings.json ? put_text(put_text(p, "{"), marker.json) : put_text(p, marker.text);
        if (settings.json) p = put_text(p, "\"network\": \"");
        p = write_bits(p, first);
        *p++ = '/';
        p = write_decimal(p, static_cast<unsigned>(prefix));
        if (settings.json) {
            p = put_text(p, "\", \"first\": \"");
            p = write_bits(p, first);
            p = put_text(p, "\", \"last\": \"");
            p = write_address(p, last_address({{family, first}, prefix}));
            *p++ = '"';
        }
        end_record(out, p, settings.json, label);
        return !out.failed();
    });
}

// Writes one family's ranges of a set as blocks of the plan or as ranges, one record a
// line, each with the label when there is one.
template <class Bits, class Out>
void write_ranges(Out& out, const ListSettings& settings, std::span<const Range<Bits>> ranges, const PrefixPlan& plan,
                  std::string_view label = {}) {
    for (const Range<Bits>& range : ranges) {
        if (out.failed()) return;  // what follows would be lost too
        write_range_records(out, settings, range, plan, {}, label);
    }
}

// The records one range gives, counted up to `limit` (a number past it stands for any
// more): one in the ranges view, its planned blocks in the blocks view.
template <class Bits>
std::size_t records_up_to(const ListSettings& settings, Range<Bits> range, const PrefixPlan& plan, std::size_t limit) {
    if (settings.view == SetView::ranges) return 1;
    constexpr int width = bits_in<Bits>;
    std::size_t records = 0;
    for_each_block(range, width, [&](Bits, int prefix) {
        int more = plan.written_as(prefix) - prefix;
        records = more >= 32 || records > limit ? limit + 1 : std::min(limit + 1, records + (std::size_t{1} << more));
    });
    return records;
}

// The records of a long list written on several threads: rounds of two chunks a thread,
// each chunk into a buffer of its own, the buffers then written in order. A chunk holds
// at most `chunk` records, so a buffer stays small however far the plan splits a range;
// a range of more records than that ends its round and is written on this thread as its
// blocks come, so that the answer streams out and stops when the reader has gone.
template <class Bits>
void write_ranges_in_parallel(OutputStream& out, const ListSettings& settings, std::span<const Range<Bits>> ranges,
                              const PrefixPlan& plan) {
    constexpr std::size_t chunk = 8 * 1024;
    std::size_t round = 2 * static_cast<std::size_t>(settings.jobs);
    std::vector<PieceOutput> pieces;
    for (std::size_t index = 0; index < round; ++index) pieces.emplace_back(out.line_end());
    std::vector<std::span<const Range<Bits>>> chunks;
    for (std::size_t start = 0; start < ranges.size() && !out.failed();) {
        chunks.clear();
        std::size_t position = start;
        bool large = false;  // ranges[position] gives more records than a chunk holds
        while (chunks.size() < round && position < ranges.size() && !large) {
            std::size_t begin = position;
            for (std::size_t records = 0; position < ranges.size() && position - begin < chunk; ++position) {
                std::size_t own = records_up_to(settings, ranges[position], plan, chunk);
                large = own > chunk;
                if (large || (records + own > chunk && position > begin)) break;
                records += own;
            }
            if (position > begin) chunks.push_back(ranges.subspan(begin, position - begin));
        }
        run_in_parallel(settings.jobs, chunks.size(), [&](std::size_t index) {
            pieces[index].clear();
            write_ranges(pieces[index], settings, chunks[index], plan);
        });
        for (std::size_t index = 0; index < chunks.size(); ++index) out.write(pieces[index].bytes());
        if (large && !out.failed()) write_range_records(out, settings, ranges[position++], plan, {});
        start = position;
    }
}

// One family's changes in address order: what only NEW holds marked as added, what only
// OLD holds as removed, each side in the blocks of its own plan. The two are disjoint, so
// their ranges interleave without overlap.
template <class Bits>
void write_changes(OutputStream& out, const ListSettings& settings, std::span<const Range<Bits>> removed,
                   std::span<const Range<Bits>> added, const PrefixPlan& removed_plan,
                   const PrefixPlan& added_plan) {
    constexpr Marker added_marker{"+ ", "\"change\": \"added\", "};
    constexpr Marker removed_marker{"- ", "\"change\": \"removed\", "};
    std::size_t r = 0, a = 0;
    while (r < removed.size() || a < added.size()) {
        if (out.failed()) return;
        if (a == added.size() || (r < removed.size() && removed[r].first < added[a].first)) {
            write_range_records(out, settings, removed[r++], removed_plan, removed_marker);
        } else {
            write_range_records(out, settings, added[a++], added_plan, added_marker);
        }
    }
}

// "ipv4 N", or for a change "ipv4 added N"; in JSON {"version": 4, "addresses": "N"},
// the change before the count.
void write_count_line(OutputStream& out, bool json, Family family, AddressCount count, std::string_view change = {}) {
    bool ipv4 = family == Family::ipv4;
    char* p = out.reserve(record_capacity);
    if (json) {
        p = put_text(p, ipv4 ? "{\"version\": 4, " : "{\"version\": 6, ");
        if (!change.empty()) p = put_text(put_text(put_text(p, "\"change\": \""), change), "\", ");
        p = put_text(p, "\"addresses\": \"");
        p = write_count(p, count);
        p = put_text(p, "\"}");
    } else {
        p = put_text(p, ipv4 ? "ipv4 " : "ipv6 ");
        if (!change.empty()) p = put_text(put_text(p, change), " ");
        p = write_count(p, count);
    }
    out.commit(put_text(p, out.line_end()));
}

}  // namespace

void write_set(OutputStream& out, const ListSettings& settings, const RangeSet& set) {
    if (settings.view == SetView::count) {
        write_count_line(out, settings.json, Family::ipv4, set.count(Family::ipv4));
        write_count_line(out, settings.json, Family::ipv6, set.count(Family::ipv6));
        return;
    }
    FamilyPlans plans = plans_for(settings.output, set);
    if (settings.jobs > 1) {
        write_ranges_in_parallel(out, settings, set.ipv4(), plans.ipv4);
        write_ranges_in_parallel(out, settings, set.ipv6(), plans.ipv6);
        return;
    }
    write_ranges(out, settings, set.ipv4(), plans.ipv4);
    write_ranges(out, settings, set.ipv6(), plans.ipv6);
}

void write_labelled_set(OutputStream& out, const ListSettings& settings, const RangeSet& set, std::string_view label) {
    FamilyPlans plans = plans_for(settings.output, set);
    write_ranges(out, settings, set.ipv4(), plans.ipv4, label);
    write_ranges(out, settings, set.ipv6(), plans.ipv6, label);
}

void write_changes(OutputStream& out, const ListSettings& settings, const RangeSet& removed, const RangeSet& added) {
    if (settings.view == SetView::count) {
        for (Family family : {Family::ipv4, Family::ipv6}) {
            write_count_line(out, settings.json, family, added.count(family), "added");
            write_count_line(out, settings.json, family, removed.count(family), "removed");
        }
        return;
    }
    FamilyPlans removed_plans = plans_for(settings.output, removed);
    FamilyPlans added_plans = plans_for(settings.output, added);
    write_changes(out, settings, removed.ipv4(), added.ipv4(), removed_plans.ipv4, added_plans.ipv4);
    write_changes(out, settings, removed.ipv6(), added.ipv6(), removed_plans.ipv6, added_plans.ipv6);
}

}  // namespace netsift
