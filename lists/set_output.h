// How the list commands write a set: the prefix lengths its blocks may have, and the
// file a firewall loads (ipset restore, nft -f) beside the plain lines.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "address/prefix_plan.h"
#include "address/range_set.h"
#include "cli/command_context.h"
#include "cli/options.h"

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
};

// The lengths of the CIDRs written: every command that writes CIDRs takes them, diff too.
inline constexpr OptionSpec prefix_shaping_options[] = {
    {min_prefix_option, "min-prefix", 0, true}, {min_prefix6_option, "min-prefix6", 0, true},
    {prefixes_option, "prefixes", 0, true},     {prefixes6_option, "prefixes6", 0, true},
    {reduce_option, "reduce", 0, true},
};
// The file a firewall loads: only the commands whose answer is one set, not diff's changes.
inline constexpr OptionSpec firewall_file_options[] = {
    {format_option, "format", 0, true},
    {set_option, "set", 0, true},
};
inline constexpr auto set_output_options =
    join_options(std::span(prefix_shaping_options), std::span(firewall_file_options));

// A command's own options followed by those above, as one table for parse_options.
template <class Own>
constexpr auto with_set_output_options(const Own& own) {
    return join_options(std::span(own), std::span(set_output_options));
}
template <class Own>
constexpr auto with_prefix_shaping_options(const Own& own) {
    return join_options(std::span(own), std::span(prefix_shaping_options));
}

enum class SetFormat { plain, ipset, nft };

struct SetOutput {
    SetFormat format = SetFormat::plain;
    PrefixPlan ipv4{Family::ipv4};
    PrefixPlan ipv6{Family::ipv6};
    std::optional<std::uint32_t> reduce_percent;
    // ipset: name holds NAME. nft: the three parts of FAMILY/TABLE/NAME.
    std::string nft_family;
    std::string table;
    std::string name;
};

// What else the command line asks for, which the options above must fit.
struct ListView {
    bool ranges = false;
    bool count = false;
    bool json = false;
};

// Reads the options above; false after a usage error was reported. A repeated option:
// the last one counts.
bool read_set_output(CommandContext& context, const ParsedArguments& parsed, ListView view, SetOutput& output);

// The plans of both families for this set: the options' lengths, what the format cannot
// hold taken out, then reduced when asked.
struct FamilyPlans {
    PrefixPlan ipv4{Family::ipv4};
    PrefixPlan ipv6{Family::ipv6};
};
FamilyPlans plans_for(const SetOutput& output, const RangeSet& set);

// Takes the value of --set apart into output's names for the format (ipset or nft); returns
// what is wrong with it, or "" when it is fine. The names go into files that root loads, so
// they are held to letters, digits, _ and -, a letter or _ first.
std::string read_set_names(SetFormat format, std::string_view value, SetOutput& output);

}  // namespace netsift
