// split and hosts in-process: the edges of both families, the plans of --hosts, the
// messages of bad arguments, and the quiet end when the reader goes away.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/command_cases.h"
#include "tests/support/command_harness.h"

namespace netsift {
namespace {

using namespace testing;

struct Case {
    std::vector<std::string> arguments;
    std::string standard_output;
};

void expect_answers(const std::vector<Case>& cases) {
    for (const Case& row : cases) expect_run(row.arguments, "", {}, {row.standard_output, "", 0});
}

const std::string all_ones_128 = "340282366920938463463374607431768211455";

TEST(Split, ByLengthEdges) {
    expect_answers({
        // A network into its own length is itself.
        {{"split", "10.0.0.0/24", "/24"}, "10.0.0.0/24\n"},
        {{"split", "2001:db8::/64", "/64"}, "2001:db8::/64\n"},
        // The whole space: a step of 2^31 or 2^127, and a loop that must stop at the top.
        {{"split", "0.0.0.0/0", "/1"}, "0.0.0.0/1\n128.0.0.0/1\n"},
        {{"split", "::/0", "/1"}, "::/1\n8000::/1\n"},
        {{"split", "0.0.0.0/0", "/0"}, "0.0.0.0/0\n"},
        {{"split", "::/0", "/0"}, "::/0\n"},
        {{"split", "10.0.0.0/31", "/32"}, "10.0.0.0/32\n10.0.0.1/32\n"},
        {{"split", "10.0.0.7/32", "/32"}, "10.0.0.7/32\n"},
        {{"split", "::/127", "/128"}, "::/128\n::1/128\n"},
        {{"split", "::1/128", "/128"}, "::1/128\n"},
        // The last subnets of each space: an increment past them would wrap to zero.
        {{"split", "255.255.255.252/30", "/31"}, "255.255.255.252/31\n255.255.255.254/31\n"},
        {{"split", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffc/126", "/127"},
         "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffc/127\nffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe/127\n"},
        // The first three groups are written again when the step carries into them.
        {{"split", "10.0.255.0/23", "/25"},
         "10.0.254.0/25\n10.0.254.128/25\n10.0.255.0/25\n10.0.255.128/25\n"},
        {{"split", "10.0.255.0/23", "/24"}, "10.0.254.0/24\n10.0.255.0/24\n"},
        // Host bits are cleared, as every network of the commands does.
        {{"split", "10.1.2.3/30", "/31"}, "10.1.2.0/31\n10.1.2.2/31\n"},
        // The network as a bare address and a /PREFIX or a mask in the next argument.
        {{"split", "10.0.0.0", "/24", "/25"}, "10.0.0.0/25\n10.0.0.128/25\n"},
        {{"split", "10.0.0.0", "255.255.255.0", "/25"}, "10.0.0.0/25\n10.0.0.128/25\n"},
        {{"split", "10.0.0.0", "255.255.255.0", "--hosts", "100"}, "10.0.0.0/25 100\n10.0.0.128/25 free\n"},
        // IPv4-mapped addresses keep their dotted tail.
        {{"split", "::ffff:10.0.0.0/127", "/128"}, "::ffff:10.0.0.0/128\n::ffff:10.0.0.1/128\n"},
        {{"split", "--json", "10.0.0.0/31", "/32"},
         "{\"network\": \"10.0.0.0/32\"}\n{\"network\": \"10.0.0.1/32\"}\n"},
        {{"split", "2001:db8::/32", "/33", "--json"},
         "{\"network\": \"2001:db8::/33\"}\n{\"network\": \"2001:db8:8000::/33\"}\n"},
    });
}

TEST(Hosts, UsableHostsAndEveryAddress) {
    expect_answers({
        {{"hosts", "10.0.0.0/30"}, "10.0.0.1\n10.0.0.2\n"},
        // A /31 link has two hosts and no broadcast; a /32 is its one address.
        {{"hosts", "10.0.0.0/31"}, "10.0.0.0\n10.0.0.1\n"},
        {{"hosts", "10.0.0.9/32"}, "10.0.0.9\n"},
        {{"hosts", "10.0.0.9"}, "10.0.0.9\n"},
        {{"hosts", "--all", "10.0.0.0/30"}, "10.0.0.0\n10.0.0.1\n10.0.0.2\n10.0.0.3\n"},
        {{"hosts", "10.0.0.0/32", "--all"}, "10.0.0.0\n"},
        {{"hosts", "255.255.255.252/30", "--all"},
         "255.255.255.252\n255.255.255.253\n255.255.255.254\n255.255.255.255\n"},
        // IPv6 loses only the Subnet-Router anycast; a /127 keeps both, a /128 its one.
        {{"hosts", "2001:db8::/126"}, "2001:db8::1\n2001:db8::2\n2001:db8::3\n"},
        {{"hosts", "2001:db8::/127"}, "2001:db8::\n2001:db8::1\n"},
        {{"hosts", "2001:db8::7/128"}, "2001:db8::7\n"},
        {{"hosts", "--all", "2001:db8::5/126"}, "2001:db8::4\n2001:db8::5\n2001:db8::6\n2001:db8::7\n"},
        {{"hosts", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe/127", "--all"},
         "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe\nffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff\n"},
        // Host bits set: the network's hosts, as an interface's address/prefix reads.
        {{"hosts", "192.168.1.77/29"}, "192.168.1.73\n192.168.1.74\n192.168.1.75\n192.168.1.76\n"
                                       "192.168.1.77\n192.168.1.78\n"},
        {{"hosts", "192.168.1.77", "255.255.255.252"}, "192.168.1.77\n192.168.1.78\n"},
    });
}

TEST(Hosts, IPv4LinesCarryIntoTheFirstThreeGroups) {
    CommandResult run = run_in_memory({"hosts", "10.0.254.0/23"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.standard_output.substr(0, 9), "10.0.254.");
    EXPECT_NE(run.standard_output.find("\n10.0.254.255\n10.0.255.0\n10.0.255.1\n"), std::string::npos);
    EXPECT_EQ(run.standard_output.substr(run.standard_output.size() - 26), "10.0.255.253\n10.0.255.254\n");
    EXPECT_EQ(std::count(run.standard_output.begin(), run.standard_output.end(), '\n'), 510);
}

TEST(Split, ByHostCounts) {
    expect_answers({
        // Largest first at the lowest free address; printed in address order; the rest free.
        {{"split", "10.0.0.0/24", "--hosts", "20,100,50"},
         "10.0.0.0/25 100\n10.0.0.128/26 50\n10.0.0.192/27 20\n10.0.0.224/27 free\n"},
        // Equal sizes keep the order given.
        {{"split", "10.0.0.0/28", "--hosts", "5,6"}, "10.0.0.0/29 5\n10.0.0.8/29 6\n"},
        // 1 host takes a /32, 2 a /31, 3 a /29 (a /30 holds only 2).
        {{"split", "10.0.0.0/28", "--hosts", "1,2,3"},
         "10.0.0.0/29 3\n10.0.0.8/31 2\n10.0.0.10/32 1\n10.0.0.11/32 free\n10.0.0.12/30 free\n"},
        // IPv6: 3 hosts fit a /126 (only the Subnet-Router anycast is lost), 4 need a /125.
        {{"split", "2001:db8::/125", "--hosts", "3,1,2"},
         "2001:db8::/126 3\n2001:db8::4/127 2\n2001:db8::6/128 1\n2001:db8::7/128 free\n"},
        {{"split", "2001:db8::/125", "--hosts", "4"}, "2001:db8::/125 4\n"},
        // Exactly full: no free line.
        {{"split", "10.0.0.0/30", "--hosts", "1,2,1"}, "10.0.0.0/31 2\n10.0.0.2/32 1\n10.0.0.3/32 1\n"},
        {{"split", "10.0.0.0/24", "--hosts", "126,126"}, "10.0.0.0/25 126\n10.0.0.128/25 126\n"},
        // The largest count of each family fills its whole space.
        {{"split", "0.0.0.0/0", "--hosts", "4294967294"}, "0.0.0.0/0 4294967294\n"},
        {{"split", "::/0", "--hosts", all_ones_128}, "::/0 " + all_ones_128 + "\n"},
    });
}

TEST(Split, ByHostCountsLeavesTheRestAsTheShortestListOfBlocks) {
    // One host in the whole IPv6 space: every other address in one block per bit.
    CommandResult run = run_in_memory({"split", "::/0", "--hosts", "1"});
    EXPECT_EQ(run.exit_code, 0);
    std::string_view first_lines = "::/128 1\n::1/128 free\n::2/127 free\n::4/126 free\n::8/125 free\n";
    EXPECT_EQ(run.standard_output.substr(0, first_lines.size()), first_lines);
    EXPECT_EQ(std::count(run.standard_output.begin(), run.standard_output.end(), '\n'), 129);
    EXPECT_EQ(run.standard_output.substr(run.standard_output.size() - 28), "4000::/2 free\n8000::/1 free\n");
}

TEST(Split, ByHostCountsInJson) {
    expect_answers({
        {{"split", "--json", "10.0.0.0/24", "--hosts=100"},
         "{\"network\": \"10.0.0.0/25\", \"requested\": \"100\"}\n"
         "{\"network\": \"10.0.0.128/25\", \"free\": true}\n"},
        // More than one --hosts: the counts of all, in order.
        {{"split", "2001:db8::/126", "--hosts", "1", "--json", "--hosts", "2"},
         "{\"network\": \"2001:db8::/127\", \"requested\": \"2\"}\n"
         "{\"network\": \"2001:db8::2/128\", \"requested\": \"1\"}\n"
         "{\"network\": \"2001:db8::3/128\", \"free\": true}\n"},
    });
}

struct Refusal {
    std::vector<std::string> arguments;
    std::string standard_error;
};

void expect_refusals(const std::vector<Refusal>& cases) {
    for (const Refusal& row : cases) expect_run(row.arguments, "", {}, {"", row.standard_error, 2});
}

const std::string try_split = "Try 'netsift split --help'.\n";

std::string hosts_refused(const std::string& count) {
    return "netsift: split: --hosts: '" + count + "' is not a whole number from 1 to " + all_ones_128 + "\n" + try_split;
}

const std::string try_hosts = "Try 'netsift hosts --help'.\n";

TEST(Split, UsageErrors) {
    expect_refusals({
        {{"split"}, "netsift: split: missing operand NETWORK\n" + try_split},
        {{"split", "10.0.0.0/8"}, "netsift: split: missing operand /PREFIX or --hosts\n" + try_split},
        // A bare address joins the /PREFIX after it, which leaves none to split by.
        {{"split", "10.0.0.0", "/8"}, "netsift: split: missing operand /PREFIX or --hosts\n" + try_split},
        {{"split", "10.0.0.0/8", "/16", "/24"}, "netsift: split: extra operand '/24'\n" + try_split},
        {{"split", "10.0.0.0/8", "/16", "--hosts", "5"},
         "netsift: split: /PREFIX and --hosts cannot go together\n" + try_split},
        {{"split", "10.0.0.0/8", "x", "--hosts", "5"}, "netsift: split: extra operand 'x'\n" + try_split},
        {{"split", "10.0.0.0", "255.0.0.0", "/16", "/24"}, "netsift: split: extra operand '/16'\n" + try_split},
        {{"split", "10.0.0.0/8", "/16", "--bogus"}, "netsift: split: unknown option --bogus\n" + try_split},
        {{"split", "10.0.0.0/8", "--hosts"}, "netsift: split: option --hosts needs a value\n" + try_split},
        // Host counts: whole numbers from 1, none left empty; the first that is not one is named.
        {{"split", "10.0.0.0/8", "--hosts", "0"}, hosts_refused("0")},
        {{"split", "10.0.0.0/8", "--hosts", "00"}, hosts_refused("00")},
        {{"split", "10.0.0.0/8", "--hosts=+5"}, hosts_refused("+5")},
        {{"split", "10.0.0.0/8", "--hosts=-5"}, hosts_refused("-5")},
        {{"split", "10.0.0.0/8", "--hosts", "1e3"}, hosts_refused("1e3")},
        {{"split", "10.0.0.0/8", "--hosts", "5,,6"}, hosts_refused("")},
        {{"split", "10.0.0.0/8", "--hosts", "5,"}, hosts_refused("")},
        {{"split", "10.0.0.0/8", "--hosts", ""}, hosts_refused("")},
        // 2^128 is one past the largest count 128 bits hold.
        {{"split", "::/0", "--hosts", "340282366920938463463374607431768211456"},
         hosts_refused("340282366920938463463374607431768211456")},
    });
}

TEST(Split, BadInputAndPlansThatDoNotFit) {
    expect_refusals({
        {{"split", "300.1.1.1/8", "/16"}, "netsift: 300.1.1.1/8: 300 is above 255\n"},
        // The network is read first, so a bad one is named whatever follows it.
        {{"split", "foo", "/26"}, "netsift: foo: not an address\n"},
        {{"split", "foo"}, "netsift: foo: not an address\n"},
        {{"split", "foo", "--hosts", "0"}, "netsift: foo: not an address\n"},
        {{"split", "10.0.0.0/16", "/8"}, "netsift: 10.0.0.0/16: a /8 is larger than the network\n"},
        {{"split", "10.0.0.0/16", "/33"}, "netsift: /33: prefix length 33 is above 32\n"},
        {{"split", "::/16", "/129"}, "netsift: /129: prefix length 129 is above 128\n"},
        {{"split", "10.0.0.0/16", "/033"}, "netsift: /033: prefix length 033 is above 32\n"},
        {{"split", "10.0.0.0/16", "24"}, "netsift: 24: not a /PREFIX, such as /24\n"},
        {{"split", "10.0.0.0/16", "/"}, "netsift: /: empty prefix length\n"},
        // Over by one address, in each family.
        {{"split", "10.0.0.0/30", "--hosts", "2,1,1,1"},
         "netsift: 10.0.0.0/30: does not fit: the subnets need 5 addresses, 1 more than the network's 4\n"},
        {{"split", "2001:db8::/126", "--hosts", "3,1"},
         "netsift: 2001:db8::/126: does not fit: the subnets need 5 addresses, 1 more than the network's 4\n"},
        {{"split", "10.0.0.0/24", "--hosts", "200,100"},
         "netsift: 10.0.0.0/24: does not fit: the subnets need 384 addresses, 128 more than the network's 256\n"},
        // The sum passes 2^128.
        {{"split", "::/0", "--hosts", all_ones_128 + "," + all_ones_128 + ",1"},
         "netsift: ::/0: does not fit: the subnets need 680564733841876926926749214863536422913 addresses, "
         "340282366920938463463374607431768211457 more than the network's 340282366920938463463374607431768211456\n"},
        {{"split", "0.0.0.0/0", "--hosts", "4294967295"},
         "netsift: 0.0.0.0/0: 4294967295 hosts are more than an IPv4 network holds (4294967294 at most)\n"},
    });
}

TEST(Hosts, Refusals) {
    expect_refusals({
        {{"hosts"}, "netsift: hosts: missing operand NETWORK\n" + try_hosts},
        {{"hosts", "10.0.0.0/8", "extra"}, "netsift: hosts: extra operand 'extra'\n" + try_hosts},
        // A mask joins only a line of exactly ADDRESS MASK, and only a real mask.
        {{"hosts", "10.0.0.1", "255.0.255.0"}, "netsift: hosts: extra operand '255.0.255.0'\n" + try_hosts},
        {{"hosts", "::1", "0.0.0.0"}, "netsift: hosts: extra operand '0.0.0.0'\n" + try_hosts},
        {{"hosts", "10.0.0.1", "255.0.0.0", "--all", "255.0.0.0"},
         "netsift: hosts: extra operand '255.0.0.0'\n" + try_hosts},
        {{"hosts", "10.0.0.0/8", "--json"}, "netsift: hosts: unknown option --json\n" + try_hosts},
        {{"hosts", "fe80::1%eth0"}, "netsift: fe80::1%eth0: a zone (%eth0) is not accepted\n"},
        {{"hosts", "010.0.0.0/8"}, "netsift: 010.0.0.0/8: leading zero in 010\n"},
        {{"hosts", ""}, "netsift: : empty input\n"},
    });
}

// A reader that stops early (`| head`): the endless runs end quietly with exit code 0.
TEST(SplitHosts, AGoneReaderEndsTheRunQuietly) {
    for (std::vector<std::string> arguments : {std::vector<std::string>{"hosts", "::/0"},
                                              {"hosts", "0.0.0.0/0", "--all"},
                                              {"split", "::/0", "/128"},
                                              {"split", "--json", "0.0.0.0/0", "/32"}}) {
        MemoryFiles files;
        files.output_room = 100000;
        files.output_failure = IoStatus::reader_gone;
        files.output_failure_reason = "Broken pipe";
        CommandResult run = run_in_memory(files, arguments);
        std::string shown = ::testing::PrintToString(arguments);
        EXPECT_EQ(run.exit_code, 0) << shown;
        EXPECT_EQ(run.standard_error, "") << shown;
        EXPECT_EQ(run.standard_output.size(), 100000u) << shown;
        EXPECT_TRUE(files.broken_pipe_ignored) << shown;
        // The loop stopped at the first failed write instead of writing on unheard.
        EXPECT_LE(files.output_writes.size(), 3u) << shown;
    }
}

TEST(SplitHosts, AFullOutputStopsTheRunWithExitCode1) {
    MemoryFiles files;
    files.output_room = 100000;
    CommandResult run = run_in_memory(files, {"hosts", "2001:db8::/32"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.standard_error, "netsift: standard output: No space left on device\n");
    EXPECT_LE(files.output_writes.size(), 3u);
}

TEST(SplitHosts, LinesEndAsThePlatformDoes) {
    for (std::vector<std::string> arguments : {std::vector<std::string>{"hosts", "10.0.0.0/30"},
                                              {"hosts", "::/126"},
                                              {"split", "--json", "10.0.0.0/31", "/32"},
                                              {"split", "10.0.0.0/30", "--hosts", "1"}}) {
        MemoryFiles files;
        files.line_ending = "\r\n";
        CommandResult run = run_in_memory(files, arguments);
        std::string unix_lines = run_in_memory(arguments).standard_output;
        std::string expected;
        for (char c : unix_lines) {
            if (c == '\n') expected += '\r';
            expected += c;
        }
        EXPECT_EQ(run.standard_output, expected) << ::testing::PrintToString(arguments);
    }
}

}  // namespace
}  // namespace netsift
