// merge, common, except and range in-process: the edges of both spaces, the views, the
// messages and the exit codes.
#include <gtest/gtest.h>

#include <map>
#include <span>
#include <string>
#include <vector>

#include "tests/support/command_cases.h"
#include "tests/support/command_harness.h"

namespace netsift {
namespace {

using namespace testing;

// The last IPv6 address, with all 128 bits set; cases that reach it show whether a step past the
// end wraps around to ::.
const std::string v6_top = "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff";

struct Case {
    std::vector<std::string> arguments;
    std::string input;  // standard input
    std::string output;
};

// For runs that succeed: no files are given, standard error must stay empty and the exit code must
// be 0. The arguments may not be empty, since the label reads the first and the last of them.
void expect_answers(std::span<const Case> cases) {
    for (const Case& c : cases) {
        expect_run(c.arguments, c.input, {}, {c.output, "", 0},
                   c.arguments[0] + " " + c.arguments.back() + " on [" + c.input + "]");
    }
}

TEST(Merge, TheEdgesOfBothSpaces) {
    const Case cases[] = {
        {{"merge"}, "0.0.0.0/0\n", "0.0.0.0/0\n"},  // the whole space does not overflow
        {{"merge"}, "::/0\n", "::/0\n"},
        {{"merge"}, "10.0.0.0/8\n0.0.0.0/0\n10.0.0.0/8\n", "0.0.0.0/0\n"},  // swallowed
        {{"merge"}, "255.255.255.255\n255.255.255.254\n", "255.255.255.254/31\n"},  // the top
        {{"merge"}, "255.255.255.0-255.255.255.255\n", "255.255.255.0/24\n"},
        {{"merge"}, "0.0.0.0-255.255.255.254\n", std::string(
             "0.0.0.0/1\n128.0.0.0/2\n192.0.0.0/3\n224.0.0.0/4\n240.0.0.0/5\n248.0.0.0/6\n"
             "252.0.0.0/7\n254.0.0.0/8\n255.0.0.0/9\n255.128.0.0/10\n255.192.0.0/11\n"
             "255.224.0.0/12\n255.240.0.0/13\n255.248.0.0/14\n255.252.0.0/15\n255.254.0.0/16\n"
             "255.255.0.0/17\n255.255.128.0/18\n255.255.192.0/19\n255.255.224.0/20\n"
             "255.255.240.0/21\n255.255.248.0/22\n255.255.252.0/23\n255.255.254.0/24\n"
             "255.255.255.0/25\n255.255.255.128/26\n255.255.255.192/27\n255.255.255.224/28\n"
             "255.255.255.240/29\n255.255.255.248/30\n255.255.255.252/31\n255.255.255.254/32\n")},
        {{"merge"}, v6_top + "\nffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe\n",
         "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe/127\n"},
        {{"merge"}, "8000::-" + v6_top + "\n::-7fff:ffff:ffff:ffff:ffff:ffff:ffff:ffff\n", "::/0\n"},
        {{"merge"}, "10.0.0.0/25\n10.0.0.128/25\n", "10.0.0.0/24\n"},        // adjacent join
        {{"merge"}, "10.0.1.0/24\n10.0.0.128-10.0.1.7\n10.0.0.0/25\n", "10.0.0.0/23\n"},  // overlapping
        {{"merge"}, "10.0.0.1\n10.0.0.1\n10.0.0.1/32\n", "10.0.0.1/32\n"},   // duplicates
        {{"merge"}, "10.0.0.1\n10.0.0.3\n", "10.0.0.1/32\n10.0.0.3/32\n"},   // a gap stays
        {{"merge"}, "10.0.0.77/24\n192.168.1.9/255.255.255.0\n", "10.0.0.0/24\n192.168.1.0/24\n"},  // host bits
        {{"merge"}, "2001:db8::1\n10.0.0.1\n", "10.0.0.1/32\n2001:db8::1/128\n"},  // IPv4 first
        {{"merge"}, "::ffff:10.0.0.0/120\n", "::ffff:10.0.0.0/120\n"},
        {{"merge"}, "2001:DB8:0:0:0:0:0:0/32\n", "2001:db8::/32\n"},          // canonical text
        {{"merge"}, "", ""},                                                  // empty input
        {{"merge"}, "# only a comment\n\n   \n", ""},
        {{"merge"}, "  10.0.0.1  # the gateway\r\n", "10.0.0.1/32\n"},
    };
    expect_answers(cases);
}

TEST(Merge, TheViews) {
    // Counts are taken after merging: a /24 with a /25 inside it is 256 addresses, not 384. The
    // whole IPv6 space counts 2^128, one more than 128 bits can hold. In JSON the counts are
    // strings, since many readers keep numbers as doubles and would round them. An empty input
    // gives no lines in the list views, but --count still answers for both families. With
    // --ranges, the JSON lines leave out the network.
    const Case cases[] = {
        {{"merge", "--ranges"}, "10.0.0.1\n", "10.0.0.1-10.0.0.1\n"},  // one address stays FIRST-LAST
        {{"merge", "--ranges"}, "10.0.0.0/25\n10.0.0.128-10.0.1.4\n::/0\n",
         "10.0.0.0-10.0.1.4\n::-" + v6_top + "\n"},
        {{"merge", "--ranges"}, "0.0.0.0/0\n", "0.0.0.0-255.255.255.255\n"},
        {{"merge", "--count"}, "", "ipv4 0\nipv6 0\n"},  // always both families
        {{"merge", "--count"}, "0.0.0.0/0\n::/0\n",
         "ipv4 4294967296\nipv6 340282366920938463463374607431768211456\n"},
        {{"merge", "--count"}, "10.0.0.0/24\n10.0.0.0/25\n::1-::3\n", "ipv4 256\nipv6 3\n"},
        {{"merge", "--json"}, "10.0.0.0/31\n::/0\n",
         "{\"network\": \"10.0.0.0/31\", \"first\": \"10.0.0.0\", \"last\": \"10.0.0.1\"}\n"
         "{\"network\": \"::/0\", \"first\": \"::\", \"last\": \"" + v6_top + "\"}\n"},
        {{"merge", "--json"}, "0.0.0.0/0\n",
         "{\"network\": \"0.0.0.0/0\", \"first\": \"0.0.0.0\", \"last\": \"255.255.255.255\"}\n"},
        {{"merge", "--ranges", "--json"}, "10.0.0.1\n", "{\"first\": \"10.0.0.1\", \"last\": \"10.0.0.1\"}\n"},
        {{"merge", "--json", "--count"}, "::/0\n",
         "{\"version\": 4, \"addresses\": \"0\"}\n"
         "{\"version\": 6, \"addresses\": \"340282366920938463463374607431768211456\"}\n"},
        {{"merge", "--json"}, "", ""},
    };
    expect_answers(cases);
}

TEST(Range, BothFormsAndTheEdges) {
    const Case cases[] = {
        {{"range", "10.0.0.1", "10.0.0.6"}, "", "10.0.0.1/32\n10.0.0.2/31\n10.0.0.4/31\n10.0.0.6/32\n"},
        {{"range", "10.0.0.1-10.0.0.6"}, "", "10.0.0.1/32\n10.0.0.2/31\n10.0.0.4/31\n10.0.0.6/32\n"},
        {{"range", "10.0.0.1 - 10.0.0.1"}, "", "10.0.0.1/32\n"},
        {{"range", "0.0.0.0", "255.255.255.255"}, "", "0.0.0.0/0\n"},
        {{"range", "255.255.255.255", "255.255.255.255"}, "", "255.255.255.255/32\n"},
        {{"range", "::", v6_top}, "", "::/0\n"},
        {{"range", "::1", v6_top, "--count"}, "", "ipv4 0\nipv6 340282366920938463463374607431768211455\n"},
        {{"range", "--ranges", "10.0.0.0/8"}, "", "10.0.0.0-10.255.255.255\n"},
        {{"range", "--json", "::2-::3"}, "", "{\"network\": \"::2/127\", \"first\": \"::2\", \"last\": \"::3\"}\n"},
    };
    expect_answers(cases);
}

TEST(CommonAndExcept, SetsOfFiles) {
    // The sets overlap in part: b takes the upper half of a's /24, c ends inside that half at
    // .200, and only a and all hold IPv6.
    const std::map<std::string, std::string> files = {
        {"a", "10.0.0.0/24\n2001:db8::/32\n"},
        {"b", "10.0.0.128/25\n192.168.0.0/16\n"},
        {"c", "10.0.0.0-10.0.0.200\n"},
        {"all", "0.0.0.0/0\n::/0\n"},
        {"empty", ""},
    };
    struct Row {
        std::vector<std::string> arguments;
        std::string output;
    } rows[] = {
        {{"common", "a", "b"}, "10.0.0.128/25\n"},
        {{"common", "a", "b", "c"}, "10.0.0.128/26\n10.0.0.192/29\n10.0.0.200/32\n"},
        {{"common", "a", "all"}, "10.0.0.0/24\n2001:db8::/32\n"},
        {{"common", "a", "empty"}, ""},
        {{"common", "a", "a"}, "10.0.0.0/24\n2001:db8::/32\n"},
        {{"except", "a", "b"}, "10.0.0.0/25\n2001:db8::/32\n"},
        {{"except", "a", "b", "c"}, "2001:db8::/32\n"},
        {{"except", "a", "all"}, ""},
        {{"except", "empty", "a"}, ""},
        {{"except", "--count", "all", "b"}, "ipv4 4294901632\nipv6 340282366920938463463374607431768211456\n"},
    };
    for (const Row& row : rows) {
        CommandResult run = run_in_memory(row.arguments, "", files);
        EXPECT_EQ(run.standard_output, row.output) << row.arguments[0] << " " << row.arguments[1];
        EXPECT_EQ(run.standard_error, "");
        EXPECT_EQ(run.exit_code, 0);
    }
    // Everything but a: the whole space less 256 IPv4 and 2^96 IPv6 addresses.
    CommandResult rest = run_in_memory({"except", "--count", "all", "a"}, "", files);
    EXPECT_EQ(rest.standard_output, "ipv4 4294967040\nipv6 340282366841710300949110269838224261120\n");
}

// Unlike Case, this carries an expected error text and exit code, and an output too, since a run
// that fails may still give an answer.
struct Failure {
    std::vector<std::string> arguments;
    std::string input;
    std::string output;
    std::string error;
    int exit_code;
};

TEST(Lists, BadInputIsToldAndTheExitCodeSaysSo) {
    // b holds a good line before its bad one, so a run can show both the answer and the message.
    const std::map<std::string, std::string> files = {{"a", "10.0.0.0/24\n"}, {"b", "10.0.0.1\nbad\n"}};
    const Failure failures[] = {
        // A bad line is skipped; the rest is answered, and the end is 2.
        {{"merge"}, "10.0.0.1\n300.1.1.1\n\n10.0.0.0/33\n10.0.0.0\n", "10.0.0.0/31\n",
         "netsift: standard input:2: 300 is above 255\n"
         "netsift: standard input:4: prefix length 33 is above 32\n", 2},
        {{"merge", "a", "b"}, "", "10.0.0.0/24\n", "netsift: b:2: not an address\n", 2},
        {{"merge", "b", "-"}, "fe80::1%eth0\n", "10.0.0.1/32\n",
         "netsift: b:2: not an address\n"
         "netsift: standard input:1: a zone (%eth0) is not accepted\n", 2},
        {{"merge"}, "10.0.0.9-10.0.0.1\n1.2.3.4-::1\n", "",
         "netsift: standard input:1: first address is above the last\n"
         "netsift: standard input:2: range of two families\n", 2},
        // An unreadable input: every input is still read and told, but no answer is given.
        {{"merge", "a", "missing", "b"}, "", "",
         "netsift: missing: No such file or directory\nnetsift: b:2: not an address\n", 1},
        {{"except", "a", "missing"}, "", "", "netsift: missing: No such file or directory\n", 1},
        {{"common", "missing", "a"}, "", "", "netsift: missing: No such file or directory\n", 1},
        // Usage.
        {{"common", "a"}, "", "", "netsift: common: missing operand FILE (two or more)\nTry 'netsift common --help'.\n", 2},
        {{"except"}, "", "", "netsift: except: missing operand FILE (two or more)\nTry 'netsift except --help'.\n", 2},
        {{"merge", "--ranges", "--count"}, "", "",
         "netsift: merge: --ranges and --count cannot go together\nTry 'netsift merge --help'.\n", 2},
        {{"merge", "--cidr"}, "", "", "netsift: merge: unknown option --cidr\nTry 'netsift merge --help'.\n", 2},
        {{"range"}, "", "", "netsift: range: missing operand FIRST LAST, FIRST-LAST or CIDR\nTry 'netsift range --help'.\n", 2},
        {{"range", "1.1.1.1", "1.1.1.2", "1.1.1.3"}, "", "",
         "netsift: range: extra operand '1.1.1.3'\nTry 'netsift range --help'.\n", 2},
        {{"range", "10.0.0.9", "10.0.0.1"}, "", "",
         "netsift: 10.0.0.9-10.0.0.1: first address is above the last\n", 2},
        {{"range", "10.0.0.1", "::1"}, "", "", "netsift: 10.0.0.1-::1: range of two families\n", 2},
        {{"range", "10.0.0.1", "10.0.0.256"}, "", "", "netsift: 10.0.0.1-10.0.0.256: 256 is above 255\n", 2},
        {{"range", "10.0.0.1-10.0.0.2", "10.0.0.3"}, "", "",
         "netsift: 10.0.0.1-10.0.0.2-10.0.0.3: an address holds no -\n", 2},
    };
    for (const Failure& f : failures) {
        CommandResult run = run_in_memory(f.arguments, f.input, files);
        std::string shown = f.arguments[0] + " on [" + f.input + "]";
        EXPECT_EQ(run.standard_output, f.output) << shown;
        // The whole text is compared, so the order of the messages counts too: they follow the
        // order in which the inputs are named.
        EXPECT_EQ(run.standard_error, f.error) << shown;
        EXPECT_EQ(run.exit_code, f.exit_code) << shown;
    }
}

TEST(Lists, AFailedReadEndsWith1AndNoAnswer) {
    MemoryFiles files;
    files.files["a"] = "10.0.0.0/24\n";
    // The file has good content as well as the error, so the empty output below shows that nothing
    // read from a failing file is given as an answer.
    files.read_errors["a"] = "Input/output error";
    CommandResult run = run_in_memory(files, {"merge", "a"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.standard_output, "");
    EXPECT_EQ(run.standard_error, "netsift: a: Input/output error\n");
}

TEST(Lists, AFailedWriteEndsWith1) {
    MemoryFiles files;
    files.standard_input = "10.0.0.1\n10.0.0.3\n";
    files.output_room = 5;
    CommandResult run = run_in_memory(files, {"merge"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.standard_error, "netsift: standard output: No space left on device\n");
}

TEST(Lists, StandardInputOnATerminalIsReadOnlyWhenNamed) {
    MemoryFiles waiting;
    waiting.input_is_terminal = true;
    // With no operand merge would read standard input, and on a terminal that would look like a
    // hang. It shows its usage on standard error instead and ends with 2.
    CommandResult run = run_in_memory(waiting, {"merge", "--count"});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.standard_output, "");
    // The first 20 characters are just the words compared here; the rest of the usage text can
    // change without touching this test.
    EXPECT_EQ(run.standard_error.substr(0, 20), "usage: netsift merge");
    MemoryFiles named;
    named.input_is_terminal = true;
    named.standard_input = "10.0.0.1\n";
    // Naming - asks for standard input outright, so the terminal is read as a file would be.
    EXPECT_EQ(run_in_memory(named, {"merge", "-"}).standard_output, "10.0.0.1/32\n");
}

TEST(Lists, LinesEndAsThePlatformsDo) {
    MemoryFiles files;
    // The carriage return is no part of the address when lines are read, and the answer ends its
    // own lines with the platform's ending, here both characters.
    files.line_ending = "\r\n";
    files.standard_input = "10.0.0.1\r\n10.0.0.3\r\n";
    EXPECT_EQ(run_in_memory(files, {"merge", "--ranges"}).standard_output,
              "10.0.0.1-10.0.0.1\r\n10.0.0.3-10.0.0.3\r\n");
}

}  // namespace
}  // namespace netsift
