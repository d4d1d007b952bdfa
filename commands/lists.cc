// The list commands: merge, common and except of lists of entries, diff of two, and range.
#include "commands/commands.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "address/reader.h"
#include "address/text.h"
#include "cli/jobs_option.h"
#include "cli/options.h"
#include "cli/usage_messages.h"
#include "formats/firewall_files.h"
#include "io/buffer_text.h"
#include "io/piece_output.h"
#include "lists/entry_list.h"
#include "lists/set_output.h"
#include "threads/parallel_for.h"

namespace netsift {

namespace {

enum OptionId { ranges_option, count_option, json_option, quiet_option, jobs_option };

constexpr OptionSpec own_options[] = {
    {ranges_option, "ranges", 0, false},
    {count_option, "count", 0, false},
    {json_option, "json", 0, false},
};
// The commands that read lists read them on every core.
constexpr OptionSpec own_list_options[] = {own_options[0], own_options[1], own_options[2], jobs_option_spec(jobs_option)};
constexpr auto list_options = with_layout_options(with_set_output_options(own_list_options));
// range reads no file: no table options and no threads.
constexpr auto range_options = with_set_output_options(own_options);
// diff's: the list commands' views and --quiet, the threads, and the lengths of its CIDRs;
// a list of changes is no set a firewall loads, so no --format.
constexpr OptionSpec own_diff_options[] = {
    own_options[0], own_options[1], own_options[2], {quiet_option, "quiet", 'q', false}, jobs_option_spec(jobs_option),
};
constexpr auto diff_options = with_layout_options(with_prefix_shaping_options(own_diff_options));

enum class View { blocks, ranges, count };

// What a list command's options ask for: the view, how the lines hold their entries,
// the set's output and the threads.
struct ListSettings {
    View view = View::blocks;
    bool json = false;
    LineLayout layout;  // how the inputs' lines hold their entries
    SetOutput output;
    unsigned jobs = 1;
};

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

// Writes one range as a record, or as the records of its blocks of the plan, one a line.
template <class Bits, class Out>
void write_range_records(Out& out, const ListSettings& settings, Range<Bits> range, const PrefixPlan& plan,
                         Marker marker) {
    Family family = plan.family();
    std::string_view line_end = out.line_end();
    if (settings.view == View::ranges) {
        char* p = out.reserve(record_capacity);
        p = settings.json ? put_text(put_text(p, "{"), marker.json) : put_text(p, marker.text);
        if (settings.json) p = put_text(p, "\"first\": \"");
        p = write_bits(p, range.first);
        p = put_text(p, settings.json ? "\", \"last\": \"" : "-");
        p = write_bits(p, range.last);
        if (settings.json) p = put_text(p, "\"}");
        out.commit(put_text(p, line_end));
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
            p = put_text(p, "\"}");
        }
        out.commit(put_text(p, line_end));
        return !out.failed();
    });
}

// Writes one family's ranges of a set as blocks of the plan or as ranges, one record a line.
template <class Bits, class Out>
void write_ranges(Out& out, const ListSettings& settings, std::span<const Range<Bits>> ranges, const PrefixPlan& plan) {
    for (const Range<Bits>& range : ranges) {
        if (out.failed()) return;  // what follows would be lost too
        write_range_records(out, settings, range, plan, {});
    }
}

// The records of a long list written on several threads: rounds of two chunks a thread,
// each chunk into a buffer of its own, the buffers then written in order.
template <class Bits>
void write_ranges_in_parallel(OutputStream& out, const ListSettings& settings, std::span<const Range<Bits>> ranges,
                              const PrefixPlan& plan) {
    constexpr std::size_t chunk = 8 * 1024;
    std::size_t round = 2 * static_cast<std::size_t>(settings.jobs);
    std::vector<PieceOutput> pieces;
    for (std::size_t index = 0; index < round; ++index) pieces.emplace_back(out.line_end());
    for (std::size_t start = 0; start < ranges.size() && !out.failed(); start += round * chunk) {
        std::span<const Range<Bits>> part = ranges.subspan(start, std::min(round * chunk, ranges.size() - start));
        std::size_t chunks = (part.size() + chunk - 1) / chunk;
        run_in_parallel(settings.jobs, chunks, [&](std::size_t index) {
            pieces[index].clear();
            write_ranges(pieces[index], settings,
                         part.subspan(index * chunk, std::min(chunk, part.size() - index * chunk)), plan);
        });
        for (std::size_t index = 0; index < chunks; ++index) out.write(pieces[index].bytes());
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

// IPv4 first, then IPv6; a count always names both families, so scripts can rely on two lines.
void write_set(OutputStream& out, const ListSettings& settings, const RangeSet& set) {
    if (settings.view == View::count) {
        write_count_line(out, settings.json, Family::ipv4, set.count(Family::ipv4));
        write_count_line(out, settings.json, Family::ipv6, set.count(Family::ipv6));
        return;
    }
    FamilyPlans plans = plans_for(settings.output, set);
    switch (settings.output.format) {
    case SetFormat::ipset:
        write_ipset_file(out, settings.output, plans, set);
        return;
    case SetFormat::nft:
        write_nft_file(out, settings.output, plans, set, settings.view == View::ranges);
        return;
    case SetFormat::plain:
        break;
    }
    if (settings.jobs > 1) {
        write_ranges_in_parallel(out, settings, set.ipv4(), plans.ipv4);
        write_ranges_in_parallel(out, settings, set.ipv6(), plans.ipv6);
        return;
    }
    write_ranges(out, settings, set.ipv4(), plans.ipv4);
    write_ranges(out, settings, set.ipv6(), plans.ipv6);
}

// Both families' changes, IPv4 first; a count gives four lines, each family's added and
// removed addresses. Each side is shaped as merge shapes a list: --reduce weighs the
// blocks of that side alone.
void write_changes(OutputStream& out, const ListSettings& settings, const RangeSet& removed, const RangeSet& added) {
    if (settings.view == View::count) {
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

// The options and operands of a command line; false after a usage error was reported.
bool read_command_line(CommandContext& context, Arguments arguments, ListSettings& settings,
                       std::vector<std::string_view>& operands, std::span<const OptionSpec> options = list_options,
                       bool* quiet = nullptr) {
    ParsedArguments parsed = parse_options(options, arguments);
    if (!parsed.ok()) {
        context.usage_error(parsed.error);
        return false;
    }
    if (parsed.has(ranges_option) && parsed.has(count_option)) {
        context.usage_error(usage::exclusive("--ranges", "--count"));
        return false;
    }
    if (parsed.has(ranges_option)) settings.view = View::ranges;
    if (parsed.has(count_option)) settings.view = View::count;
    settings.json = parsed.has(json_option);
    if (quiet != nullptr) *quiet = parsed.has(quiet_option);
    if (options.data() != range_options.data() && !read_jobs(context, parsed, jobs_option, settings.jobs)) return false;
    if (!read_layout(context, parsed, settings.layout)) return false;
    ListView view{settings.view == View::ranges, settings.view == View::count, settings.json};
    if (!read_set_output(context, parsed, view, settings.output)) return false;
    operands = std::move(parsed.operands);
    return true;
}

// What reading the inputs came to, over all of them.
struct Inputs {
    std::uint64_t bad_lines = 0;
    bool unreadable = false;
    const LineLayout& layout;
    unsigned jobs;
    std::unique_ptr<EntryThreads> threads;  // none for one thread

    explicit Inputs(const ListSettings& settings) : layout(settings.layout), jobs(settings.jobs) {
        if (jobs > 1) threads = std::make_unique<EntryThreads>(jobs);
    }

    void take(const EntryReadResult& result) {
        bad_lines += result.bad_lines;
        unreadable = unreadable || result.unreadable;
    }

    void read_into(CommandContext& context, std::string_view path, RangeSetBuilder& builder) {
        take(read_entry_file(context, path, layout, builder, threads.get()));
    }

    RangeSet read(CommandContext& context, std::string_view path) {
        RangeSetBuilder builder;
        read_into(context, path, builder);
        return builder.build(sort_tasks(jobs));
    }

    // Every input is read so that each problem is told, but an answer from part of the
    // inputs is never printed: an unreadable input ends the run with 1 and no output.
    int answer(CommandContext& context, const ListSettings& settings, const RangeSet& set) const {
        if (unreadable) return 1;
        write_set(context.out, settings, set);
        return bad_lines == 0 ? 0 : 2;
    }
};

}  // namespace

int run_merge(CommandContext& context, Arguments arguments) {
    ListSettings settings;
    std::vector<std::string_view> paths;
    if (!read_command_line(context, arguments, settings, paths)) return 2;
    if (context.would_wait_on_terminal(paths.size())) return context.print_usage();
    if (paths.empty()) paths.push_back("-");
    // All inputs in one builder, sorted and joined once.
    Inputs inputs(settings);
    RangeSetBuilder builder;
    for (std::string_view path : paths) inputs.read_into(context, path, builder);
    return inputs.answer(context, settings, builder.build(sort_tasks(settings.jobs)));
}

int run_common(CommandContext& context, Arguments arguments) {
    ListSettings settings;
    std::vector<std::string_view> paths;
    if (!read_command_line(context, arguments, settings, paths)) return 2;
    if (paths.size() < 2) return context.usage_error(usage::missing_operand("FILE (two or more)"));
    Inputs inputs(settings);
    RangeSet set = inputs.read(context, paths[0]);
    for (std::size_t index = 1; index < paths.size(); ++index) {
        RangeSet next = inputs.read(context, paths[index]);
        set = intersect(set, next);
    }
    return inputs.answer(context, settings, set);
}

int run_except(CommandContext& context, Arguments arguments) {
    ListSettings settings;
    std::vector<std::string_view> paths;
    if (!read_command_line(context, arguments, settings, paths)) return 2;
    if (paths.size() < 2) return context.usage_error(usage::missing_operand("FILE (two or more)"));
    Inputs inputs(settings);
    RangeSet from = inputs.read(context, paths[0]);
    // The others in one builder, sorted and joined once.
    RangeSetBuilder taken;
    for (std::size_t index = 1; index < paths.size(); ++index) {
        inputs.read_into(context, paths[index], taken);
    }
    return inputs.answer(context, settings, subtract(from, taken.build(sort_tasks(settings.jobs))));
}

int run_diff(CommandContext& context, Arguments arguments) {
    ListSettings settings;
    std::vector<std::string_view> paths;
    bool quiet = false;
    if (!read_command_line(context, arguments, settings, paths, diff_options, &quiet)) return 2;
    if (paths.size() < 2) return context.usage_error(usage::missing_operand(paths.empty() ? "OLD" : "NEW"));
    if (paths.size() > 2) return context.usage_error(usage::extra_operand(paths[2]));
    Inputs inputs(settings);
    RangeSet old_set = inputs.read(context, paths[0]);
    RangeSet new_set = inputs.read(context, paths[1]);
    if (inputs.unreadable) return 2;
    RangeSet added = subtract(new_set, old_set);
    RangeSet removed = subtract(old_set, new_set);
    bool same = added.ipv4().empty() && added.ipv6().empty() && removed.ipv4().empty() && removed.ipv6().empty();
    if (!quiet) write_changes(context.out, settings, removed, added);
    if (inputs.bad_lines > 0) return 2;
    return same ? 0 : 1;
}

int run_range(CommandContext& context, Arguments arguments) {
    ListSettings settings;
    std::vector<std::string_view> operands;
    if (!read_command_line(context, arguments, settings, operands, range_options)) return 2;
    if (operands.empty()) return context.usage_error(usage::missing_operand("FIRST LAST, FIRST-LAST or CIDR"));
    if (operands.size() > 2) return context.usage_error(usage::extra_operand(operands[2]));
    std::string text(operands[0]);
    if (operands.size() == 2) {
        text += '-';
        text += operands[1];
        // A dash inside either half would be taken for the one between them.
        if (operands[0].find('-') != std::string_view::npos || operands[1].find('-') != std::string_view::npos) {
            context.report(text, "an address holds no -");
            return 2;
        }
    }
    AddressRange range;
    ReadProblem problem;
    if (!read_entry(text, range, problem)) {
        context.report(text, problem.text());
        return 2;
    }
    RangeSetBuilder set;
    set.add(range);
    write_set(context.out, settings, set.build());
    return 0;
}

}  // namespace netsift
