// netsift tally in memory: each view at its edges, the reduce step, the messages.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/command_cases.h"
#include "tests/support/command_harness.h"

namespace netsift {
namespace {

using namespace testing;

const std::string text =
    "b 10.0.0.2 10.0.0.2\n"
    "a 10.0.0.1\n"
    "[2001:db8::1]:443 and 10.0.1.9:80\n"
    "1.2.3.4.5 010.1.2.3 nothing here\n"
    "::ffff:1.2.3.4 10.0.0.1\n";

const std::map<std::string, std::string> lists = {
    {"block", "10.0.0.0/8  # office\n10.0.0.1\n\n2001:db8::/32\n10.0.0.77/24 # lab\n"},
    {"bad", "10.0.0.0/8\n300.1.1.1\n"},
    {"counts", "3 10.0.0.1\n2 10.0.0.0/24\n1 2001:db8::/64\n"},
    {"bad-counts", "3 10.0.0.1\nx 10.0.0.1\n2 10.0.0.0/16\n4\n"},
    {"huge", "18446744073709551615 10.0.0.1\n1 10.0.0.1\n"},
    {"labels", "10.0.0.0/8 # office\n10.0.0.0/16 # lab\n172.16.0.0/12 # lab\n"},
    {"wide", "10.0.0.0" + std::string(400, ' ') + "-\t10.0.0.9 # \"quoted\"\n"},
    {"p2p", "; a comment line\nBad guys:10.0.0.8-10.0.0.15\n"},
    {"table", "\"Lab, \"\"east\"\"\",10.0.0.0/24\n"},
    {"too-long", "10.0.0.0/8\n10.0.0.0" + std::string(600, ' ') + "-10.0.0.9\n"},
};

// One run of tally and all it must give back. The arguments leave out the command's name, which
// expect_runs adds.
struct Case {
    // Handed to expect_run with the case, so it should tell one row from the others in its table.
    const char* fault;
    std::vector<std::string> arguments;
    std::string input;
    int exit_code;
    std::string output;
    // Defaults to empty, so a row that leaves it out still demands that nothing is written to
    // standard error.
    std::string errors = "";
};

// Runs each case through the in-memory harness with its input and the shared lists. The expected
// run takes output, errors, exit code in that order, while Case holds the exit code before the
// output, so the fields are named one by one here.
void expect_runs(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        expect_run(command_line("tally", c.arguments), c.input, lists, {c.output, c.errors, c.exit_code}, c.fault);
    }
}

TEST(Tally, CountsEachViewInItsOrder) {
    // Exit code 1 means that no address was counted, not that nothing was printed: --top 0 and
    // --min 3 print nothing and still end with 0, while an empty input, or one with only 1.2.3.4.5
    // and a MAC address, ends with 1.
    expect_runs({
        {"occurrences by count, ties in address order, IPv4 before IPv6", {}, text, 0,
         "2 10.0.0.1\n2 10.0.0.2\n1 10.0.1.9\n1 ::ffff:1.2.3.4\n1 2001:db8::1\n"},
        {"an address twice on a line counts once with --lines", {"--lines"}, text, 0,
         "2 10.0.0.1\n1 10.0.0.2\n1 10.0.1.9\n1 ::ffff:1.2.3.4\n1 2001:db8::1\n"},
        {"networks as CIDRs", {"--by4", "/24", "--by6", "/32"}, text, 0,
         "4 10.0.0.0/24\n1 10.0.1.0/24\n1 ::/32\n1 2001:db8::/32\n"},
        {"/0 gathers each family in one line", {"--by4", "/0", "--by6", "/0"}, text, 0, "5 0.0.0.0/0\n2 ::/0\n"},
        {"a line counts once for each network it holds an address of", {"--lines", "--by4", "/16"}, text, 0,
         "4 10.0.0.0/16\n1 ::ffff:1.2.3.4\n1 2001:db8::1\n"},
        {"/32 and /128 are the addresses, written bare", {"--by4", "32", "--by6", "/128", "--top", "1"}, text, 0,
         "2 10.0.0.1\n"},
        {"distinct addresses per network", {"--distinct", "--by4", "/16"}, text, 0,
         "5 3 10.0.0.0/16\n1 1 ::ffff:1.2.3.4\n1 1 2001:db8::1\n"},
        {"distinct with lines: the network's lines, its distinct addresses", {"--distinct", "--lines", "--by4", "/16"},
         text, 0, "4 3 10.0.0.0/16\n1 1 ::ffff:1.2.3.4\n1 1 2001:db8::1\n"},
        // 7 addresses, 25% is 1.75: the two IPv6 addresses together reach it where they part.
        {"heavy hitters of both families against one total", {"--hhh", "25"}, text, 0,
         "2 2 10.0.0.1/32\n2 2 10.0.0.2/32\n2 2 ::/2\n"},
        {"--top 0 prints nothing but something was counted", {"--top", "0"}, text, 0, ""},
        {"--min above every count", {"--min", "3"}, text, 0, ""},
        {"--min keeps the counts at least that", {"--min", "2", "--by6", "/0"}, text, 0,
         "2 10.0.0.1\n2 10.0.0.2\n2 ::/0\n"},
        {"an empty input counts nothing", {}, "", 1, ""},
        {"text without an address counts nothing", {"--hhh", "1"}, "1.2.3.4.5 and 00:11:22:33:44:55\n", 1, ""},
        {"JSON records with decimal strings", {"--json", "--distinct", "--by4", "/8", "--top", "1"}, text, 0,
         "{\"network\": \"10.0.0.0/8\", \"count\": \"5\", \"distinct\": \"3\"}\n"},
        {"JSON of the heavy hitters", {"--json", "--hhh", "50"}, "10.0.0.1 10.0.0.1 10.0.0.2\n", 0,
         "{\"network\": \"10.0.0.1/32\", \"count\": \"2\", \"total\": \"2\"}\n"},
    });
}

TEST(Tally, CountsPerNarrowestEntry) {
    // A bad list ends the run with exit code 2 and no output, since counts against part of a list
    // would put addresses under the wrong entry. The 400 blanks of wide are accepted and the 600
    // of too-long refused, so the two rows hold the limit from both sides.
    expect_runs({
        {"narrowest entry, label from the comment or FILE:LINE, outside last", {"--in", "block"}, text, 0,
         "2 10.0.0.77/24 lab\n"
         "2 10.0.0.1 block:2\n"
         "1 10.0.0.0/8 office\n"
         "1 2001:db8::/32 block:4\n"
         "1 outside\n"},
        {"lines once per entry", {"--lines", "-f", "block", "--top", "2"}, "10.0.0.2 10.0.0.3\n10.0.0.2\n", 0,
         "2 10.0.0.77/24 lab\n"},
        {"JSON with labels and a null entry", {"--json", "--in", "block"}, "10.0.0.1 9.9.9.9\n", 0,
         "{\"network\": \"10.0.0.1\", \"count\": \"1\", \"label\": \"block:2\"}\n"
         "{\"network\": null, \"count\": \"1\", \"label\": null}\n"},
        // The entry as written, blanks and all, longer than a record; JSON escapes its tab
        // and quotes.
        {"a long entry and its label", {"--json", "--in", "wide"}, "10.0.0.1\n", 0,
         "{\"network\": \"10.0.0.0" + std::string(400, ' ') + "-\\u000910.0.0.9\", \"count\": \"1\", \"label\": "
         "\"\\\"quoted\\\"\"}\n"},
        {"a bad entry ends the run before the text is read", {"--in", "bad"}, text, 2, "",
         "netsift: bad:2: 300 is above 255\n"},
        // With several lists, the list's name tells which one's entry it is.
        {"labels of several lists after their names", {"--in", "block", "-f", "p2p"}, "10.0.0.77 10.0.0.9 10.0.0.1\n",
         0, "1 10.0.0.77/24 block:lab\n1 10.0.0.1 block:2\n1 10.0.0.8-10.0.0.15 p2p:Bad guys\n"},
        {"a P2P name is the label, the range the entry", {"--in", "p2p"}, "10.0.0.9\n", 0,
         "1 10.0.0.8-10.0.0.15 Bad guys\n"},
        {"a table's fields for the entry and the label", {"--in", "table", "--field", "2", "--label-field", "1",
         "--delimiter", ","}, "10.0.0.9 10.0.0.10\n", 0, "2 10.0.0.0/24 Lab, \"east\"\n"},
        {"an entry line longer than any list reader keeps is refused as sift refuses it", {"--in", "too-long"}, text, 2,
         "", "netsift: too-long:2: line too long\n"},
    });
}

TEST(Tally, AddsCountsReadBack) {
    expect_runs({
        {"counts of addresses and networks add up by network", {"--counts", "--by4", "/16", "--by6", "/48", "counts"}, "",
         0, "5 10.0.0.0/16\n1 2001:db8::/48\n"},
        {"its own output read back gives the same answer", {"--counts", "--by4", "/24"},
         "2 10.0.0.1\n2 10.0.0.2\n1 10.0.1.9\n", 0, "4 10.0.0.0/24\n1 10.0.1.0/24\n"},
        {"a network wider than the counting is refused, naming its line", {"--counts", "counts"}, "", 2,
         "3 10.0.0.1\n", "netsift: counts:2: a /24 is wider than the /32 counted\n"
                         "netsift: counts:3: a /64 is wider than the /128 counted\n"},
        {"every bad line is told", {"--counts", "--by4", "/8", "bad-counts"}, "", 2, "5 10.0.0.0/8\n",
         "netsift: bad-counts:2: not a count: expected COUNT NETWORK\n"
         "netsift: bad-counts:4: no network after the count\n"},
        {"a sum past 64 bits is kept whole", {"--counts", "huge"}, "", 0, "18446744073709551616 10.0.0.1\n"},
    });
}

// 2^64 - 1, the largest count of one line of --weight-field, its doubles, and 2^128 - 1.
const std::string max64 = "18446744073709551615";
// 2^65 - 2, one bit more than 64 can hold. A sum kept in 64 bits would wrap to
// 18446744073709551614, so these expected values catch a lost carry.
const std::string two_max64 = "36893488147419103230";
// 3 * 2^64 - 3, reached when three such counts meet under one label.
const std::string three_max64 = "55340232221128654845";
// The largest total accepted; one more is told as an error at the line that would pass it.
const std::string max128 = "340282366920938463463374607431768211455";

// Takes each view past 64 bits, then up to the 128-bit limit, where a line that would overflow the
// total is refused and the lines before it keep their counts.
TEST(Tally, SumsPastSixtyFourBitsInEveryView) {
    const std::string pair = max64 + " 10.0.0.1\n" + max64 + " 10.0.0.2\n1 192.0.2.1\n";
    // Held in a variable and not passed to expect_runs, because the loop below runs the whole
    // table once for each number of jobs and both must give the same answer.
    const std::vector<Case> cases = {
        {"a valid line was dropped once the total passed 2^64 - 1", {"--counts"},
         max64 + " 10.0.0.1\n1 2001:db8::1\n", 0, max64 + " 10.0.0.1\n1 2001:db8::1\n"},
        {"one address's own count past 2^64", {"--counts"}, max64 + " 10.0.0.1\n1 10.0.0.2\n" + max64 + " 10.0.0.1\n",
         0, two_max64 + " 10.0.0.1\n1 10.0.0.2\n"},
        {"an IPv6 address's own count", {"--counts"}, max64 + " 2001:db8::1\n" + max64 + " 2001:db8::1\n3 ::1\n", 0,
         two_max64 + " 2001:db8::1\n3 ::1\n"},
        {"a count past 2^64 read back as one line", {"--counts"}, "3 10.0.0.9\n" + two_max64 + " 10.0.0.1\n", 0,
         two_max64 + " 10.0.0.1\n3 10.0.0.9\n"},
        {"networks that sum past 2^64", {"--counts", "--by4", "/24"}, pair, 0,
         two_max64 + " 10.0.0.0/24\n1 192.0.2.0/24\n"},
        {"--top keeps the largest", {"--counts", "--top", "1"}, "7 10.0.0.9\n" + pair + max64 + " 10.0.0.2\n", 0,
         two_max64 + " 10.0.0.2\n"},
        {"--min past 2^64", {"--counts", "--min", "18446744073709551616"}, pair + max64 + " 10.0.0.2\n", 0,
         two_max64 + " 10.0.0.2\n"},
        {"--distinct", {"--counts", "--distinct", "--by4", "/24"}, pair, 0,
         two_max64 + " 2 10.0.0.0/24\n1 1 192.0.2.0/24\n"},
        // Half of 2^65 - 1 is over 2^64 - 1: neither address alone, their /30 together.
        {"--hhh of a total past 2^64", {"--counts", "--hhh", "50"}, pair, 0,
         two_max64 + " " + two_max64 + " 10.0.0.0/30\n"},
        {"--hhh of the largest total", {"--counts", "--hhh", "100"},
         "340282366920938463463374607431768211454 10.0.0.1\n1 10.0.0.2\n", 0,
         max128 + " " + max128 + " 10.0.0.0/30\n"},
        {"--in", {"--counts", "--in", "labels"}, pair + max64 + " 172.16.0.1\n", 0,
         two_max64 + " 10.0.0.0/16 lab\n" + max64 + " 172.16.0.0/12 lab\n1 outside\n"},
        {"--by-label", {"--counts", "--in", "labels", "--by-label"}, pair + max64 + " 172.16.0.1\n", 0,
         three_max64 + " lab\n1 outside\n"},
        {"--json", {"--counts", "--by4", "/24", "--json"}, pair, 0,
         "{\"network\": \"10.0.0.0/24\", \"count\": \"" + two_max64 +
             "\"}\n{\"network\": \"192.0.2.0/24\", \"count\": \"1\"}\n"},
        {"--json of --in", {"--counts", "--in", "labels", "--json", "--top", "1"}, pair, 0,
         "{\"network\": \"10.0.0.0/16\", \"count\": \"" + two_max64 + "\", \"label\": \"lab\"}\n"},
        {"--weight-field", {"--weight-field", "2"}, "10.0.0.1 " + max64 + "\n10.0.0.1 " + max64 + "\n10.0.0.2 1\n", 0,
         two_max64 + " 10.0.0.1\n1 10.0.0.2\n"},
        {"--weight-field with --lines", {"--weight-field", "3", "--lines", "--by4", "/8"},
         "10.0.0.1 10.0.0.2 " + max64 + "\n10.0.0.3 x " + max64 + "\n", 0, two_max64 + " 10.0.0.0/8\n"},
        // Exact to 2^128 - 1: a line past it is told, the rest counted.
        {"up to 2^128 - 1", {"--counts", "--by4", "/0"}, max128 + " 10.0.0.1\n", 0, max128 + " 0.0.0.0/0\n"},
        {"a total past 2^128 - 1 is refused at its line", {"--counts"}, max128 + " 10.0.0.1\n1 2001:db8::1\n", 2,
         max128 + " 10.0.0.1\n",
         "netsift: standard input:2: the counts add up past 340282366920938463463374607431768211455\n"},
        {"a count past 2^128 - 1 is no count", {"--counts"}, "340282366920938463463374607431768211456 10.0.0.1\n", 2, "",
         "netsift: standard input:1: not a count: expected COUNT NETWORK\n"},
    };
    // One thread, and several: each piece's counts are added in the input's order.
    for (const char* jobs : {"1", "3"}) {
        for (const Case& c : cases) {
            std::vector<std::string> arguments = command_line("tally", c.arguments);
            // Puts -j and its number right after the first argument, the command's name, and ahead
            // of the case's own options.
            arguments.insert(arguments.begin() + 1, {"-j", jobs});
            // The number of jobs joins the message, so a failure with several threads can be told
            // from one with a single thread.
            expect_run(arguments, c.input, lists, {c.output, c.errors, c.exit_code},
                       std::string(c.fault) + " -j " + jobs);
        }
    }
}

TEST(Tally, CountsPastSixtyFourBitsReadBackAndShardsAddUp) {
    // Shards counted apart, their answers read back together, give the answer of the whole.
    std::string whole;
    // Six lines go in turn to two shards while the address changes with a period of three, so each
    // shard holds each address once. In the plain view no shard passes 64 bits by itself and only
    // reading both back does; by /16 the two IPv4 addresses already sum past it within a shard.
    std::string shards[2];
    for (int at = 0; at < 6; ++at) {
        std::string line = (at % 3 == 0 ? "10.0.0.1 " : at % 3 == 1 ? "10.0.1.7 " : "2001:db8::1 ") + max64 + "\n";
        whole += line;
        shards[at % 2] += line;
    }
    for (const std::vector<std::string>& view : std::vector<std::vector<std::string>>{
             {}, {"--by4", "/16", "--by6", "/32"}, {"--by4", "/24"}}) {
        // A fresh copy for each view, as the shards' answers are added to it as files and must not
        // carry over to the next view.
        std::map<std::string, std::string> files = lists;
        std::vector<std::string> counted = {"tally", "--weight-field", "2"};
        counted.insert(counted.end(), view.begin(), view.end());
        CommandResult answer = run_in_memory(counted, whole, files);
        // An assertion that ends the test, since a failed run would leave nothing meaningful to
        // compare with.
        ASSERT_EQ(answer.exit_code, 0);
        for (int shard = 0; shard < 2; ++shard) {
            CommandResult part = run_in_memory(counted, shards[shard], files);
            ASSERT_EQ(part.exit_code, 0);
            // The shard's printed answer becomes a file named shard0 or shard1, which the --counts
            // run opens by that name.
            files["shard" + std::to_string(shard)] = part.standard_output;
        }
        // The view's options are repeated for reading back, so the networks in the shards' answers
        // have exactly the width counted and none is refused as too wide.
        std::vector<std::string> read_back = {"tally", "--counts"};
        read_back.insert(read_back.end(), view.begin(), view.end());
        read_back.insert(read_back.end(), {"shard0", "shard1"});
        // The number of view options, 0, 4 or 2, tells the three views apart in a failure.
        EXPECT_EQ(run_in_memory(read_back, "", files).standard_output, answer.standard_output) << view.size();
        read_back.back() = "-";
        read_back.pop_back();
        read_back.pop_back();
        read_back.push_back("-");
        // The full answer comes back on standard input, named by -, and must come out unchanged:
        // adding up a finished answer alone changes neither its counts nor its order.
        EXPECT_EQ(run_in_memory(read_back, answer.standard_output, files).standard_output, answer.standard_output)
            << "its own answer read back, " << view.size();
    }
}

// Each row is a command line that must be refused on its options alone, with the shared text and
// lists at hand so that no input problem can be the cause.
TEST(Tally, RefusesOptionsThatDoNotGoTogether) {
    const std::string try_line = "Try 'netsift tally --help'.\n";
    for (auto [arguments, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--hhh", "1", "--by6", "/64"}, "--hhh and --by6 cannot go together"},
             {{"--hhh", "1", "--distinct"}, "--hhh and --distinct cannot go together"},
             {{"--in", "block", "--hhh", "1"}, "--in and --hhh cannot go together"},
             {{"--lines", "--counts"}, "--lines and --counts cannot go together"},
             {{"--by4", "/33"}, "--by4: prefix length 33 is above 32"},
             {{"--top", "-1"}, "--top: '-1' is not a whole number from 0 to 18446744073709551615"},
             {{"--hhh", "0"}, "--hhh: not a percentage above 0 and up to 100: 0"},
             {{"--hhh", "100.5"}, "--hhh: not a percentage above 0 and up to 100: 100.5"},
             {{"--frobnicate"}, "unknown option --frobnicate"},
         }) {
        std::vector<std::string> line = {"tally"};
        line.insert(line.end(), arguments.begin(), arguments.end());
        CommandResult run = run_in_memory(line, text, lists);
        // Exit code 2 and empty output together: the refusal comes before anything is counted or
        // printed.
        EXPECT_EQ(run.exit_code, 2) << message;
        EXPECT_EQ(run.standard_output, "") << message;
        // Compared whole, so a second message, or a missing hint to --help, fails as well.
        EXPECT_EQ(run.standard_error, "netsift: tally: " + message + "\n" + try_line) << message;
    }
}

// A file that can't be opened costs only itself: the address on standard input is still counted
// and printed, and the exit code 2 tells that the answer lacks an input.
TEST(Tally, TellsAnUnreadableFileAndCountsTheOthers) {
    CommandResult run = run_in_memory({"tally", "missing.log", "-"}, "10.0.0.1\n", lists);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.standard_output, "1 10.0.0.1\n");
    // Only the start of the message is checked, up to the file's name; the reason after it is left
    // open.
    EXPECT_NE(run.standard_error.find("netsift: missing.log: "), std::string::npos);
}

}  // namespace
}  // namespace netsift
