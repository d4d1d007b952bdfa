// The list commands: merge, common and except of lists of entries, and range.
#include "commands/commands.h"

#include <string>
#include <vector>

#include "address/reader.h"
#include "address/text.h"
#include "commands/buffer_text.h"
#include "commands/entry_list.h"
#include "commands/firewall_files.h"
#include "commands/options.h"
#include "commands/set_output.h"
#include "commands/usage_messages.h"

namespace netsift {

namespace {

enum OptionId { ranges_option, count_option, json_option };

constexpr OptionSpec own_options[] = {
    {ranges_option, "ranges", 0, false},
    {count_option, "count", 0, false},
    {json_option, "json", 0, false},
};
constexpr auto list_options = with_set_output_options(own_options);

enum class View { blocks, ranges, count };

struct Format {
    View view = View::blocks;
    bool json = false;
    SetOutput output;
};

// The longest record: a JSON block of two IPv6 addresses and the network, a line end.
constexpr std::size_t record_capacity = 256;

char* write_bits(char* out, std::uint32_t bits) { return write_ipv4(out, bits); }
char* write_bits(char* out, uint128 bits) { return write_ipv6(out, bits); }

// Writes one family's ranges of a set as blocks of the plan or as ranges, one record a line.
template <class Bits>
void write_ranges(OutputStream& out, const Format& format, std::span<const Range<Bits>> ranges,
                  const PrefixPlan& plan) {
    Family family = plan.family();
    std::string_view line_end = out.line_end();
    for (const Range<Bits>& range : ranges) {
        if (out.failed()) return;  // what follows would be lost too
        if (format.view == View::ranges) {
            char* p = out.reserve(record_capacity);
            if (format.json) p = put_text(p, "{\"first\": \"");
            p = write_bits(p, range.first);
            p = put_text(p, format.json ? "\", \"last\": \"" : "-");
            p = write_bits(p, range.last);
            if (format.json) p = put_text(p, "\"}");
            out.commit(put_text(p, line_end));
            continue;
        }
        for_each_planned_block(range, plan, [&](Bits first, int prefix) {
            char* p = out.reserve(record_capacity);
            if (format.json) p = put_text(p, "{\"network\": \"");
            p = write_bits(p, first);
            *p++ = '/';
            p = write_decimal(p, static_cast<unsigned>(prefix));
            if (format.json) {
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
}

void write_count_line(OutputStream& out, bool json, Family family, AddressCount count) {
    bool ipv4 = family == Family::ipv4;
    char* p = out.reserve(record_capacity);
    if (json) {
        p = put_text(p, ipv4 ? "{\"version\": 4, \"addresses\": \"" : "{\"version\": 6, \"addresses\": \"");
        p = write_count(p, count);
        p = put_text(p, "\"}");
    } else {
        p = put_text(p, ipv4 ? "ipv4 " : "ipv6 ");
        p = write_count(p, count);
    }
    out.commit(put_text(p, out.line_end()));
}

// IPv4 first, then IPv6; a count always names both families, so scripts can rely on two lines.
void write_set(OutputStream& out, const Format& format, const RangeSet& set) {
    if (format.view == View::count) {
        write_count_line(out, format.json, Family::ipv4, set.count(Family::ipv4));
        write_count_line(out, format.json, Family::ipv6, set.count(Family::ipv6));
        return;
    }
    FamilyPlans plans = plans_for(format.output, set);
    switch (format.output.format) {
    case SetFormat::ipset:
        write_ipset_file(out, format.output, plans, set);
        return;
    case SetFormat::nft:
        write_nft_file(out, format.output, plans, set, format.view == View::ranges);
        return;
    case SetFormat::plain:
        break;
    }
    write_ranges(out, format, set.ipv4(), plans.ipv4);
    write_ranges(out, format, set.ipv6(), plans.ipv6);
}

// The options and operands of a command line; false after a usage error was reported.
bool read_command_line(CommandContext& context, Arguments arguments, Format& format,
                       std::vector<std::string_view>& operands) {
    ParsedArguments parsed = parse_options(list_options, arguments);
    if (!parsed.ok()) {
        context.usage_error(parsed.error);
        return false;
    }
    if (parsed.has(ranges_option) && parsed.has(count_option)) {
        context.usage_error(usage::exclusive("--ranges", "--count"));
        return false;
    }
    if (parsed.has(ranges_option)) format.view = View::ranges;
    if (parsed.has(count_option)) format.view = View::count;
    format.json = parsed.has(json_option);
    ListView view{format.view == View::ranges, format.view == View::count, format.json};
    if (!read_set_output(context, parsed, view, format.output)) return false;
    operands = std::move(parsed.operands);
    return true;
}

// What reading the inputs came to, over all of them.
struct Inputs {
    std::uint64_t bad_lines = 0;
    bool unreadable = false;

    void take(const EntryReadResult& result) {
        bad_lines += result.bad_lines;
        unreadable = unreadable || result.unreadable;
    }

    RangeSet read(CommandContext& context, std::string_view path) {
        RangeSetBuilder builder;
        take(read_entry_file(context, path, builder));
        return builder.build();
    }

    // Every input is read so that each problem is told, but an answer from part of the
    // inputs is never printed: an unreadable input ends the run with 1 and no output.
    int answer(CommandContext& context, const Format& format, const RangeSet& set) const {
        if (unreadable) return 1;
        write_set(context.out, format, set);
        return bad_lines == 0 ? 0 : 2;
    }
};

}  // namespace

int run_merge(CommandContext& context, Arguments arguments) {
    Format format;
    std::vector<std::string_view> paths;
    if (!read_command_line(context, arguments, format, paths)) return 2;
    if (context.would_wait_on_terminal(paths.size())) return context.print_usage();
    if (paths.empty()) paths.push_back("-");
    // All inputs in one builder, sorted and joined once.
    Inputs inputs;
    RangeSetBuilder builder;
    for (std::string_view path : paths) inputs.take(read_entry_file(context, path, builder));
    return inputs.answer(context, format, builder.build());
}

int run_common(CommandContext& context, Arguments arguments) {
    Format format;
    std::vector<std::string_view> paths;
    if (!read_command_line(context, arguments, format, paths)) return 2;
    if (paths.size() < 2) return context.usage_error(usage::missing_operand("FILE (two or more)"));
    Inputs inputs;
    RangeSet set = inputs.read(context, paths[0]);
    for (std::size_t index = 1; index < paths.size(); ++index) {
        RangeSet next = inputs.read(context, paths[index]);
        set = intersect(set, next);
    }
    return inputs.answer(context, format, set);
}

int run_except(CommandContext& context, Arguments arguments) {
    Format format;
    std::vector<std::string_view> paths;
    if (!read_command_line(context, arguments, format, paths)) return 2;
    if (paths.size() < 2) return context.usage_error(usage::missing_operand("FILE (two or more)"));
    Inputs inputs;
    RangeSet from = inputs.read(context, paths[0]);
    // The others in one builder, sorted and joined once.
    RangeSetBuilder taken;
    for (std::size_t index = 1; index < paths.size(); ++index) {
        inputs.take(read_entry_file(context, paths[index], taken));
    }
    return inputs.answer(context, format, subtract(from, taken.build()));
}

int run_range(CommandContext& context, Arguments arguments) {
    Format format;
    std::vector<std::string_view> operands;
    if (!read_command_line(context, arguments, format, operands)) return 2;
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
    write_set(context.out, format, set.build());
    return 0;
}

}  // namespace netsift
