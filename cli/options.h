// Command options in the GNU style, read against a small table.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace netsift {

struct OptionSpec {
    int id;                      // the command's own name for the option
    std::string_view long_name;  // without the leading "--"; empty when there is none
    char short_name;             // 0 when there is none
    bool takes_value;
};

struct ParsedOption {
    int id;
    std::string_view value;  // empty for an option without a value
};

struct ParsedArguments {
    std::vector<ParsedOption> options;  // in the order given
    std::vector<std::string_view> operands;
    std::string error;  // "unknown option --foo"; empty when every argument was understood

    bool ok() const { return error.empty(); }
    bool has(int id) const;
    // Every value the option was given, in order.
    std::vector<std::string_view> values(int id) const;
};

// Two tables as one for parse_options: a command's own options and options that several
// commands share.
template <std::size_t First, std::size_t Second>
constexpr std::array<OptionSpec, First + Second> join_options(std::span<const OptionSpec, First> first,
                                                              std::span<const OptionSpec, Second> second) {
    std::array<OptionSpec, First + Second> table{};
    std::size_t next = 0;
    for (const OptionSpec& spec : first) table[next++] = spec;
    for (const OptionSpec& spec : second) table[next++] = spec;
    return table;
}

// Options may stand before, between or after operands; "--" ends them, and a lone "-" is
// an operand. Long options take their value as "--name=value" or in the next argument,
// short ones as "-fVALUE" or in the next argument; short flags bundle ("-vc").
ParsedArguments parse_options(std::span<const OptionSpec> table,
                              std::span<const std::string_view> arguments);

}  // namespace netsift
