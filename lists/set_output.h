// How the list commands write a set: the prefix lengths its blocks may have, and the
// file a firewall, a router or a server loads (formats/) beside the plain lines.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "address/prefix_plan.h"
#include "address/range_set.h"
#include "cli/command_context.h"
#include "cli/options.h"
#include "formats/set_file.h"

namespace netsift {

// Ids apart from any command's own, so that the table joins a command's.
enum SetOutputOptionId {
    min_prefix_option = 1000,
    min_prefix6_option,
    prefixes_option,
    prefixes6_option,
    reduce_option,
    format_option,
    set_option,
    template_option,
    routes_option,
    aggregate_option,
    allow_option,
    deny_option,
    target_option,
    timeout_option,
    comments_option,
    counters_option,
    allow_empty_option,
    max_change_option,
};

// The lengths of the CIDRs written: every command that writes CIDRs takes them, diff too.
inline constexpr OptionSpec prefix_shaping_options[] = {
    {min_prefix_option, "min-prefix", 0, true}, {min_prefix6_option, "min-prefix6", 0, true},
    {prefixes_option, "prefixes", 0, true},     {prefixes6_option, "prefixes6", 0, true},
    {reduce_option, "reduce", 0, true},
};
// The file of a set: the commands whose answer is one set.
inline constexpr OptionSpec set_file_options[] = {
    {format_option, "format", 0, true},     {set_option, "set", 0, true},
    {template_option, "template", 0, true}, {routes_option, "routes", 0, false},
    {aggregate_option, "aggregate", 0, false}, {allow_option, "allow", 0, false},
    {deny_option, "deny", 0, false},        {target_option, "target", 0, true},
    {timeout_option, "timeout", 0, true},   {comments_option, "comments", 0, false},
    {counters_option, "counters", 0, false}, {allow_empty_option, "allow-empty", 0, false},
};
// diff's: a file that changes a set in place, and the guard of how much it may take away.
inline constexpr OptionSpec change_file_options[] = {
    {format_option, "format", 0, true},      {set_option, "set", 0, true},
    {target_option, "target", 0, true},      {timeout_option, "timeout", 0, true},
    {comments_option, "comments", 0, false}, {counters_option, "counters", 0, false},
    {allow_empty_option, "allow-empty", 0, false}, {max_change_option, "max-change", 0, true},
};
inline constexpr auto set_output_options =
    join_options(std::span(prefix_shaping_options), std::span(set_file_options));
inline constexpr auto change_output_options =
    join_options(std::span(prefix_shaping_options), std::span(change_file_options));

// A command's own options followed by those above, as one table for parse_options.
template <class Own>
constexpr auto with_set_output_options(const Own& own) {
    return join_options(std::span(own), std::span(set_output_options));
}
template <class Own>
constexpr auto with_change_output_options(const Own& own) {
    return join_options(std::span(own), std::span(change_output_options));
}

struct SetOutput {
    // The file for a --format other than plain, or --template; none for plain lines.
    std::optional<SetFile> file;
    PrefixPlan ipv4{Family::ipv4};
    PrefixPlan ipv6{Family::ipv6};
    std::optional<std::uint32_t> reduce_percent;
    bool routes = false;     // the entries are routes: kept as given, not joined
    bool aggregate = false;  // routes written with length ranges (--aggregate)
    bool allow_empty = false;
    std::optional<std::uint32_t> max_change;  // diff: the most percent of OLD's addresses taken away
    // --format mmdb: a MaxMind DB file, written from the entries and their labels rather
    // than as a set's elements.
    bool mmdb = false;

    // Each element carries its entry's label.
    bool labels() const { return file && (file->comments || file->text.uses(TemplateField::label)); }
};

// What else the command line asks for, which the options above must fit.
struct ListView {
    bool ranges = false;
    bool count = false;
    bool json = false;
    bool changes = false;  // diff: a file of changes, not of a set
    bool mmdb = false;     // merge: a MaxMind DB file of its entries' labels may be asked for
};

// Reads the options above; false after a usage error was reported. A repeated option:
// the last one counts.
bool read_set_output(CommandContext& context, const ParsedArguments& parsed, ListView view, SetOutput& output);

// The plans of both families for a set of these block counts: the options' lengths, what
// the target cannot hold taken out, then reduced when asked.
struct FamilyPlans {
    PrefixPlan ipv4{Family::ipv4};
    PrefixPlan ipv6{Family::ipv6};
};
FamilyPlans plans_for(const SetOutput& output, const BlockCounts& ipv4, const BlockCounts& ipv6);
FamilyPlans plans_for(const SetOutput& output, const RangeSet& set);

}  // namespace netsift
