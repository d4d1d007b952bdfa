// The GNU-style option reader against a table of argument lists.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace netsift {
namespace {

enum Option { json, file, invert, count, hosts };

constexpr OptionSpec table[] = {
    {json, "json", 0, false},
    {file, "file", 'f', true},
    {invert, "invert", 'v', false},
    {count, "count", 'c', false},
    {hosts, "hosts", 0, true},
};

// The parse in one line: options as --name or --name=value, operands bare, in order
// within each group; or "error: ..." alone.
std::string parse(std::vector<std::string_view> arguments) {
    ParsedArguments parsed = parse_options(table, arguments);
    if (!parsed.ok()) return "error: " + parsed.error;
    std::string text;
    for (const ParsedOption& option : parsed.options) {
        text.append("--").append(table[option.id].long_name);
        if (table[option.id].takes_value) text.append("=").append(option.value);
        text.append(" ");
    }
    text.append("|");
    for (std::string_view operand : parsed.operands) text.append(" ").append(operand);
    return text;
}

struct Case {
    std::vector<std::string_view> arguments;
    const char* expected;
};

TEST(Options, ReadsTheGnuForms) {
    const Case cases[] = {
        {{}, "|"},
        {{"10.0.0.1/8"}, "| 10.0.0.1/8"},
        // Options after operands count as options.
        {{"a", "--json", "b"}, "--json | a b"},
        {{"--file=x", "a"}, "--file=x | a"},
        {{"--file", "x", "a"}, "--file=x | a"},
        // A value may itself look like an option.
        {{"--file", "--json"}, "--file=--json |"},
        {{"--file="}, "--file= |"},
        {{"-f", "x"}, "--file=x |"},
        {{"-fx"}, "--file=x |"},
        {{"-vc"}, "--invert --count |"},
        // The value of a bundled short option is the rest of the argument.
        {{"-vfx.txt", "a"}, "--invert --file=x.txt | a"},
        {{"-vf", "x"}, "--invert --file=x |"},
        // A lone "-" is standard input, an operand.
        {{"-", "--json"}, "--json | -"},
        // "--" ends the options: what follows is an operand even when it looks like one.
        {{"--json", "--", "--count", "-"}, "--json | --count -"},
        {{"--", "--"}, "| --"},
        // Repeated options are kept, each with its value.
        {{"-f", "a", "-fb", "--file=c"}, "--file=a --file=b --file=c |"},
        {{"--hosts", "2,10"}, "--hosts=2,10 |"},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(parse(row.arguments), row.expected) << ::testing::PrintToString(row.arguments);
    }
}

TEST(Options, RefusesWhatTheTableDoesNotHold) {
    const Case cases[] = {
        {{"--foo"}, "error: unknown option --foo"},
        {{"--foo=1"}, "error: unknown option --foo"},
        {{"-x"}, "error: unknown option -x"},
        // The bad letter inside a bundle is the one named.
        {{"-vxc"}, "error: unknown option -x"},
        // No prefix matching: "--js" is not --json.
        {{"--js"}, "error: unknown option --js"},
        {{"--file"}, "error: option --file needs a value"},
        {{"a", "-f"}, "error: option -f needs a value"},
        {{"--json=yes"}, "error: option --json takes no value"},
        // Short names are case-sensitive.
        {{"-V"}, "error: unknown option -V"},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(parse(row.arguments), row.expected) << ::testing::PrintToString(row.arguments);
    }
}

TEST(Options, TellsWhichOptionsWereGiven) {
    std::vector<std::string_view> arguments = {"-f", "a", "--json", "-fb"};
    ParsedArguments parsed = parse_options(table, arguments);
    EXPECT_TRUE(parsed.has(json));
    EXPECT_FALSE(parsed.has(count));
    EXPECT_EQ(parsed.values(file), (std::vector<std::string_view>{"a", "b"}));
}

}  // namespace
}  // namespace netsift
