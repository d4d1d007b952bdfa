// netsift info in-process: the three views, the host rules at the edges, rejected inputs,
// arguments that join, standard input, the terminal rule and failed output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/command_cases.h"
#include "tests/support/command_harness.h"

namespace netsift {
namespace {

using namespace testing;

// The value text of one key of a JSON line: "\"private\"", "26", "null"; "?" when absent.
std::string json_field(const std::string& line, const std::string& key) {
    std::string marker = "\"" + key + "\": ";
    std::size_t at = line.find(marker);
    if (at == std::string::npos) return "?";
    at += marker.size();
    std::size_t end = line[at] == '"' ? line.find('"', at + 1) + 1 : line.find_first_of(",}", at);
    return line.substr(at, end - at);
}

std::string json_of(const std::string& input) {
    return run_in_memory({"info", "--json", input}).standard_output;
}

TEST(Info, HumanViewIsOneAlignedLineAFieldAndABlankLineBetweenRecords) {
    CommandResult run = run_in_memory({"info", "192.168.10.77/26", "2001:db8::1/127"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.standard_error, "");
    EXPECT_EQ(run.standard_output,
              "input            192.168.10.77/26\n"
              "version          4\n"
              "address          192.168.10.77\n"
              "prefix           26\n"
              "netmask          255.255.255.192\n"
              "wildcard         0.0.0.63\n"
              "network          192.168.10.64/26\n"
              "broadcast        192.168.10.127\n"
              "first            192.168.10.65\n"
              "last             192.168.10.126\n"
              "hosts            62\n"
              "addresses        64\n"
              "type             private\n"
              "reverse_pointer  77.10.168.192.in-addr.arpa\n"
              "\n"
              "input            2001:db8::1/127\n"
              "version          6\n"
              "address          2001:db8::1\n"
              "prefix           127\n"
              "netmask          ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe\n"
              "wildcard         ::1\n"
              "network          2001:db8::/127\n"
              "broadcast        none\n"
              "first            2001:db8::\n"
              "last             2001:db8::1\n"
              "hosts            2\n"
              "addresses        2\n"
              "type             documentation\n"
              "reverse_pointer  1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa\n");
}

TEST(Info, JsonIsOneObjectALineWithTheSameKeys) {
    expect_run({"info", "--json", "10.1.2.3/31", "300.1.1.1/8"}, "", {},
               {"{\"input\": \"10.1.2.3/31\", \"version\": 4, \"address\": \"10.1.2.3\", \"prefix\": 31, "
              "\"netmask\": \"255.255.255.254\", \"wildcard\": \"0.0.0.1\", \"network\": \"10.1.2.2/31\", "
              "\"broadcast\": null, \"first\": \"10.1.2.2\", \"last\": \"10.1.2.3\", \"hosts\": \"2\", "
              "\"addresses\": \"2\", \"type\": \"private\", \"reverse_pointer\": \"3.2.1.10.in-addr.arpa\"}\n"
              // A rejected input keeps its place.
              "{\"input\": \"300.1.1.1/8\", \"error\": \"300 is above 255\"}\n",
                "netsift: 300.1.1.1/8: 300 is above 255\n", 2});
}

TEST(Info, KeyValueLinesAreSafeToEval) {
    CommandResult run = run_in_memory({"info", "--kv", "0.0.0.0/0", "it's 10.0.0.1"});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.standard_output,
              "INPUT=0.0.0.0/0\n"
              "VERSION=4\n"
              "ADDRESS=0.0.0.0\n"
              "PREFIX=0\n"
              "NETMASK=0.0.0.0\n"
              "WILDCARD=255.255.255.255\n"
              "NETWORK=0.0.0.0/0\n"
              "BROADCAST=255.255.255.255\n"
              "FIRST=0.0.0.1\n"
              "LAST=255.255.255.254\n"
              "HOSTS=4294967294\n"
              "ADDRESSES=4294967296\n"
              "TYPE=this-host\n"
              "REVERSE_POINTER=0.0.0.0.in-addr.arpa\n"
              "\n"
              // A quote inside single quotes is closed, escaped and reopened.
              "INPUT='it'\\''s 10.0.0.1'\n"
              "ERROR='not an address'\n");
    EXPECT_NE(run_in_memory({"info", "--kv", "::1"}).standard_output.find("\nBROADCAST=\nFIRST=::1\n"),
              std::string::npos);
}

// The host rules at the edges of both families, and where the two mask forms meet.
struct Edge {
    const char* input;
    const char* network;
    const char* broadcast;
    const char* first;
    const char* last;
    const char* hosts;
    const char* addresses;
};

const Edge edges[] = {
    // 2^32 addresses in full; a count in 32 bits would wrap to 0.
    {"0.0.0.0/0", "0.0.0.0/0", "\"255.255.255.255\"", "0.0.0.1", "255.255.255.254", "4294967294", "4294967296"},
    {"10.9.8.7/30", "10.9.8.4/30", "\"10.9.8.7\"", "10.9.8.5", "10.9.8.6", "2", "4"},
    // RFC 3021: a /31 has two hosts and no broadcast.
    {"10.9.8.7/31", "10.9.8.6/31", "null", "10.9.8.6", "10.9.8.7", "2", "2"},
    {"10.9.8.7/32", "10.9.8.7/32", "null", "10.9.8.7", "10.9.8.7", "1", "1"},
    {"10.9.8.7", "10.9.8.7/32", "null", "10.9.8.7", "10.9.8.7", "1", "1"},
    {"255.255.255.255", "255.255.255.255/32", "null", "255.255.255.255", "255.255.255.255", "1", "1"},
    {"255.255.255.255/1", "128.0.0.0/1", "\"255.255.255.255\"", "128.0.0.1", "255.255.255.254", "2147483646", "2147483648"},
    {"10.9.8.7/255.255.255.252", "10.9.8.4/30", "\"10.9.8.7\"", "10.9.8.5", "10.9.8.6", "2", "4"},
    {"10.9.8.7 0.0.0.0", "0.0.0.0/0", "\"255.255.255.255\"", "0.0.0.1", "255.255.255.254", "4294967294", "4294967296"},
    // 2^128 needs the 129th bit; the network address is left out of the hosts.
    {"::/0", "::/0", "null", "::1", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
     "340282366920938463463374607431768211455", "340282366920938463463374607431768211456"},
    {"2001:db8::5/126", "2001:db8::4/126", "null", "2001:db8::5", "2001:db8::7", "3", "4"},
    // RFC 6164: both addresses of a /127.
    {"2001:db8::5/127", "2001:db8::4/127", "null", "2001:db8::4", "2001:db8::5", "2", "2"},
    {"2001:db8::5/128", "2001:db8::5/128", "null", "2001:db8::5", "2001:db8::5", "1", "1"},
    {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff/128", "null",
     "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "1", "1"},
    // IPv4-mapped addresses are dotted wherever they are printed.
    {"::ffff:1.2.3.4/96", "::ffff:0.0.0.0/96", "null", "::ffff:0.0.0.1", "::ffff:255.255.255.255",
     "4294967295", "4294967296"},
    {"::ffff:102:304/120", "::ffff:1.2.3.0/120", "null", "::ffff:1.2.3.1", "::ffff:1.2.3.255", "255", "256"},
    // ::/96 outside the mapped block stays hex.
    {"::1.2.3.4/128", "::102:304/128", "null", "::102:304", "::102:304", "1", "1"},
};

TEST(Info, HostRulesAtTheEdges) {
    auto quoted = [](const char* text) { return std::string(1, '"').append(text).append(1, '"'); };
    for (const Edge& edge : edges) {
        std::string line = json_of(edge.input);
        EXPECT_EQ(json_field(line, "network"), quoted(edge.network)) << edge.input;
        EXPECT_EQ(json_field(line, "broadcast"), edge.broadcast) << edge.input;
        EXPECT_EQ(json_field(line, "first"), quoted(edge.first)) << edge.input;
        EXPECT_EQ(json_field(line, "last"), quoted(edge.last)) << edge.input;
        EXPECT_EQ(json_field(line, "hosts"), quoted(edge.hosts)) << edge.input;
        EXPECT_EQ(json_field(line, "addresses"), quoted(edge.addresses)) << edge.input;
    }
}

TEST(Info, MasksAndNamesOfTheAddress) {
    struct Row {
        const char* input;
        const char* key;
        const char* value;
    } rows[] = {
        {"10.0.0.1/0", "netmask", "\"0.0.0.0\""},
        {"10.0.0.1/0", "wildcard", "\"255.255.255.255\""},
        {"2001:db8::/0", "netmask", "\"::\""},
        {"2001:db8::/128", "wildcard", "\"::\""},
        // A host mask of 48 bits lies in the mapped block and is dotted; one of 32 is not.
        {"2001:db8::/96", "wildcard", "\"::ffff:ffff\""},
        {"2001:db8::/80", "wildcard", "\"::ffff:255.255.255.255\""},
        {"2001:db8::/64", "netmask", "\"ffff:ffff:ffff:ffff::\""},
        // The type is the address's own, host bits included.
        {"10.0.0.1/1", "type", "\"private\""},
        {"255.255.255.255/24", "type", "\"limited-broadcast\""},
        {"255.255.255.254", "type", "\"reserved\""},
        {"2001:2::1/16", "type", "\"benchmarking\""},
        {"4000::1", "type", "\"reserved\""},
        {"2a00::1", "type", "\"global\""},
        {"8.8.8.8", "type", "\"global\""},
        {"1.2.3.4", "reverse_pointer", "\"4.3.2.1.in-addr.arpa\""},
        {"1.2.3.4", "version", "4"},
        {"::ffff:1.2.3.4", "address", "\"::ffff:1.2.3.4\""},
        {"FE80::A", "address", "\"fe80::a\""},
        {"fe80::a", "version", "6"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(json_field(json_of(row.input), row.key), row.value) << row.input << " " << row.key;
    }
}

TEST(Info, RejectedInputsNameTheInputAndTheReason) {
    struct Row {
        const char* input;
        const char* reason;
    } rows[] = {
        {"300.1.1.1/8", "300 is above 255"},
        {"010.1.1.1", "leading zero in 010"},
        {"10.0.0.1/33", "prefix length 33 is above 32"},
        {"::/129", "prefix length 129 is above 128"},
        {"10.0.0.1/033", "prefix length 033 is above 32"},
        {"10.0.0.1/255.0.255.0", "255.0.255.0 is not a contiguous mask"},
        {"fe80::1%eth0", "a zone (%eth0) is not accepted"},
        {"1::2::3", "more than one ::"},
        {"10.0.0.1 extra", "extra is neither a mask nor a /prefix"},
        {"", "empty input"},
        {"/24", "no address before /"},
    };
    for (const Row& row : rows) {
        CommandResult run = run_in_memory({"info", row.input});
        EXPECT_EQ(run.exit_code, 2) << row.input;
        EXPECT_EQ(run.standard_output, "") << "the human view leaves the record out: " << row.input;
        EXPECT_EQ(run.standard_error, "netsift: " + std::string(row.input) + ": " + row.reason + "\n");
    }
    // The run goes on after a rejected input.
    CommandResult run = run_in_memory({"info", "--json", "1.2.3", "1.2.3.4"});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(json_field(run.standard_output, "error"), "\"3 groups, an IPv4 address has 4\"");
    EXPECT_NE(run.standard_output.find("\n{\"input\": \"1.2.3.4\", \"version\": 4"), std::string::npos);
}

// The "input" of each record, in order.
std::vector<std::string> inputs_of(std::vector<std::string> arguments, const std::string& standard_input = "") {
    arguments.insert(arguments.begin(), {"info", "--json"});
    std::string output = run_in_memory(arguments, standard_input).standard_output;
    std::vector<std::string> inputs;
    for (std::size_t at = 0; (at = output.find("{\"input\": \"", at)) != std::string::npos;) {
        at += 11;
        inputs.push_back(output.substr(at, output.find('"', at) - at));
    }
    return inputs;
}

using Inputs = std::vector<std::string>;

// One rule for every command: /PREFIX joins the address before it; a mask joins only on
// a line of exactly ADDRESS MASK, never after IPv6; otherwise each argument is one input.
TEST(Info, APrefixOrMaskArgumentJoinsTheBareAddressBeforeIt) {
    struct Row {
        Inputs arguments;
        Inputs inputs;
    } rows[] = {
        {{"10.0.0.1", "255.255.255.0"}, {"10.0.0.1 255.255.255.0"}},
        {{"10.0.0.1", "/24", "::1", "/64"}, {"10.0.0.1 /24", "::1 /64"}},
        // A host list holding masks (224.0.0.0, 0.0.0.0) lost records to joining.
        {{"10.0.0.1", "224.0.0.0", "10.0.0.2"}, {"10.0.0.1", "224.0.0.0", "10.0.0.2"}},
        {{"10.0.0.1", "255.255.255.255", "0.0.0.0", "128.0.0.0"},
         {"10.0.0.1", "255.255.255.255", "0.0.0.0", "128.0.0.0"}},
        {{"::1", "0.0.0.0"}, {"::1", "0.0.0.0"}},  // no mask after IPv6
        {{"10.0.0.1", "/24", "255.0.0.0"}, {"10.0.0.1 /24", "255.0.0.0"}},
        {{"10.0.0.1", "255.0.255.0"}, {"10.0.0.1", "255.0.255.0"}},  // not a mask: its ones have a gap
        {{"10.0.0.1", "10.0.0.2"}, {"10.0.0.1", "10.0.0.2"}},
        // A network takes no second mask: the mask stands alone as a host.
        {{"10.0.0.1/8", "255.0.0.0"}, {"10.0.0.1/8", "255.0.0.0"}},
        {{"-", "/8"}, {"/8"}},  // standard input is no address to join
        // "--" between them does not part them.
        {{"10.0.0.1", "--", "/8"}, {"10.0.0.1 /8"}},
    };
    for (const Row& row : rows) {
        std::vector<std::string> arguments(row.arguments.begin(), row.arguments.end());
        EXPECT_EQ(inputs_of(arguments), row.inputs) << arguments.front() << " " << arguments.back();
    }
    // One argument and one line of standard input keep both forms.
    EXPECT_EQ(inputs_of({"10.0.0.1 255.0.0.0", "10.0.0.2"}), (Inputs{"10.0.0.1 255.0.0.0", "10.0.0.2"}));
    EXPECT_EQ(inputs_of({}, "10.0.0.1 255.0.0.0\n"), Inputs{"10.0.0.1 255.0.0.0"});
    EXPECT_EQ(json_field(run_in_memory({"info", "--json", "10.0.0.1 255.0.0.0"}).standard_output, "network"),
              "\"10.0.0.0/8\"");
    CommandResult run = run_in_memory({"info", "10.0.0.1", "/33"});
    EXPECT_EQ(run.standard_error, "netsift: 10.0.0.1 /33: prefix length 33 is above 32\n");
}

TEST(Info, StandardInputIsOneInputALine) {
    // Blank lines are skipped, a carriage return before the line feed is dropped, and a
    // last line without a line feed is still read.
    EXPECT_EQ(inputs_of({}, "10.0.0.0/8\r\n\n  \r\n::1\n 1.2.3.4 /24 \n192.0.2.1"),
              (Inputs{"10.0.0.0/8", "::1", " 1.2.3.4 /24 ", "192.0.2.1"}));
    // Comments as in the list files: a line that is only one is skipped, the text before
    // one is read without its blanks.
    EXPECT_EQ(inputs_of({}, "# hosts\n  # lab\n10.0.0.1 # gateway\n\t::1#\n 10.0.0.0 /8 \n"),
              (Inputs{"10.0.0.1", "::1", " 10.0.0.0 /8 "}));
    // "-" reads it in its place among the arguments.
    EXPECT_EQ(inputs_of({"1.1.1.1", "-", "2.2.2.2"}, "10.0.0.0/8\n"),
              (Inputs{"1.1.1.1", "10.0.0.0/8", "2.2.2.2"}));
    MemoryFiles files;
    files.standard_input = "10.0.0.0/8\n";
    files.input_is_terminal = true;
    EXPECT_EQ(run_in_memory(files, {"info", "--json", "-"}).exit_code, 0);
}

TEST(Info, WithNoInputOnATerminalItShowsTheUsage) {
    MemoryFiles files;
    files.input_is_terminal = true;
    expect_run(files, {"info", "--json"},
               {"", "usage: netsift info [--json | --kv] [--in LIST]... [INPUT...]\nTry 'netsift info --help'.\n", 2});
}

TEST(Info, UsageErrors) {
    expect_run({"info", "--json", "--kv", "10.0.0.1"}, "", {},
               {"", "netsift: info: --json and --kv cannot go together\nTry 'netsift info --help'.\n", 2});
    expect_run({"info", "10.0.0.1", "--yaml"}, "", {},
               {"", "netsift: info: unknown option --yaml\nTry 'netsift info --help'.\n", 2});
}

TEST(Info, JsonStringsAreEscapedAndAlwaysValidUtf8) {
    struct Row {
        std::string input;
        std::string json;
    } rows[] = {
        {"a\"b\\c", "a\\\"b\\\\c"},
        {std::string("\x01\t\x1f\x7f", 4), "\\u0001\\u0009\\u001f\x7f"},
        // Valid UTF-8 stays as it is, from two bytes to four.
        {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
        // Each byte that is no part of valid UTF-8 becomes U+FFFD: a stray continuation,
        // a cut sequence, an overlong form, a surrogate, a code point above U+10FFFF.
        {"\x80", "\\ufffd"},
        {"\xe2\x82", "\\ufffd\\ufffd"},
        {"\xc0\xaf", "\\ufffd\\ufffd"},
        {"\xed\xa0\x80", "\\ufffd\\ufffd\\ufffd"},
        {"\xf4\x90\x80\x80", "\\ufffd\\ufffd\\ufffd\\ufffd"},
        {"\xff" "a", "\\ufffda"},
    };
    for (const Row& row : rows) {
        std::string output = json_of(row.input);
        EXPECT_EQ(output.substr(0, output.find("\", \"error\"")), "{\"input\": \"" + row.json) << row.input;
    }
    // An input longer than the output buffer is written whole.
    std::string escaped;
    for (int i = 0; i < 200000; ++i) escaped += "\\\"";
    EXPECT_EQ(json_of(std::string(200000, '"')).substr(0, 11 + escaped.size()), "{\"input\": \"" + escaped);
}

TEST(Info, LinesEndAsThePlatformDoesInEveryView) {
    for (const char* view : {"--json", "--kv", "--human"}) {
        MemoryFiles files;
        files.line_ending = "\r\n";
        std::vector<std::string> arguments = {"info", "10.0.0.0/8", "bad", "::/0"};
        if (std::string(view) != "--human") arguments.insert(arguments.begin() + 1, view);
        CommandResult run = run_in_memory(files, arguments);
        ASSERT_FALSE(run.standard_output.empty()) << view;
        std::size_t line_feeds = 0;
        std::size_t pairs = 0;
        for (std::size_t at = 0; at < run.standard_output.size(); ++at) {
            if (run.standard_output[at] != '\n') continue;
            ++line_feeds;
            if (at > 0 && run.standard_output[at - 1] == '\r') ++pairs;
        }
        EXPECT_EQ(line_feeds, pairs) << view;
        EXPECT_EQ(run.standard_output.substr(run.standard_output.size() - 2), "\r\n") << view;
        EXPECT_EQ(run.standard_error, "netsift: bad: not an address\r\n") << view;
    }
}

TEST(Info, AFailedWriteEndsWithExitCode1AndStopsReading) {
    MemoryFiles files;
    for (int i = 0; i < 100000; ++i) files.standard_input += "10.0.0.0/8\n";
    files.output_room = 1000;
    CommandResult run = run_in_memory(files, {"info", "--json"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.standard_output.size(), 1000u);
    EXPECT_EQ(run.standard_error, "netsift: standard output: No space left on device\n");
    // Bad input too: the lost output still decides the exit code.
    MemoryFiles both;
    both.standard_input = "bad\n";
    both.output_room = 0;
    EXPECT_EQ(run_in_memory(both, {"info", "--json"}).exit_code, 1);
}

TEST(Info, AFailedReadEndsWithExitCode1) {
    MemoryFiles files;
    files.standard_input = "10.0.0.0/8\n";
    files.standard_input_error = "Input/output error";
    CommandResult run = run_in_memory(files, {"info", "--json"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(json_field(run.standard_output, "network"), "\"10.0.0.0/8\"");
    EXPECT_EQ(run.standard_error, "netsift: standard input: Input/output error\n");
}

}  // namespace
}  // namespace netsift
