// The readers' new line forms through merge, then diff, compare, overlaps and the labels
// of sift --which in-process: their views, messages and exit codes.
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

// One in-process run and what must come of it. The rows below fill it by position, so the order of
// the fields is part of every table: output and error are both strings, and swapping them here
// would still compile while each row's expectations changed places.
struct Case {
    // The command's name comes first, without a program name before it, then its options and
    // operands as separate strings.
    std::vector<std::string> arguments;
    // File name to whole contents. A name used in the arguments but absent here stands for a file
    // that cannot be opened: the rows with "gone" expect "No such file or directory".
    std::map<std::string, std::string> files;
    std::string output;
    std::string error;
    // The meaning depends on the command. diff and overlaps use 1 for something found and 2 for
    // trouble, while compare ends with 1 for a missing file and 2 for a bad line or wrong usage.
    int exit_code;
};

// The span takes its length from the array passed, so a test gains a case by gaining a row, with
// no count to keep in step.
void expect_runs(std::span<const Case> cases) {
    // The inner braces gather output, error and exit code, in that order, into the expected
    // result; the files are part of the input and go separately.
    for (const Case& c : cases) expect_run(c.arguments, "", c.files, {c.output, c.error, c.exit_code});
}

TEST(ListForms, EveryReaderTakesThem) {
    const Case cases[] = {
        {{"merge", "l"}, {{"l", "1.10.16.0/20 ; SBL256894\n"}}, "1.10.16.0/20\n", "", 0},
        {{"merge", "l"}, {{"l", "\xef\xbb\xbf" "10.0.0.1\r\n10.0.0.2\r\n"}}, "10.0.0.1/32\n10.0.0.2/32\n", "", 0},
        {{"merge", "l"}, {{"l", "10.0.0.1\n\xef\xbb\xbf" "10.0.0.2\n"}}, "10.0.0.1/32\n",  // only a file's first line
         "netsift: l:2: unexpected character '\\xef'\n", 2},
        {{"merge", "l"}, {{"l", "10.0.0.0/24 - 10.0.5.0/24\n"}}, "10.0.0.0/22\n10.0.4.0/23\n", "", 0},
        {{"merge", "l"}, {{"l", "Some Org:1.2.3.0-1.2.3.255\n"}}, "1.2.3.0/24\n", "", 0},
        {{"merge", "--field", "1", "--delimiter", ",", "l"},
         {{"l", "\"10.1.0.0/16\",\"eu-west\",\"vpc-a\"\n,,\n"}}, "10.1.0.0/16\n", "", 0},
        {{"merge", "--field=2", "l"}, {{"l", "a 10.0.0.1\nb\n"}}, "10.0.0.1/32\n",
         "netsift: l:2: no field 2, the line has 1\n", 2},
        {{"merge", "--delimiter", "tab", "l"}, {{"l", "10.0.0.1\tx y\n"}}, "10.0.0.1/32\n", "", 0},  // field 1
        {{"except", "--field", "1", "--delimiter", ",", "a", "b"},
         {{"a", "10.0.0.0/30,x\n"}, {"b", "\"10.0.0.0/31\",y\n"}}, "10.0.0.2/31\n", "", 0},
        {{"merge", "--field", "0", "l"}, {{"l", ""}}, "",
         "netsift: merge: --field: '0' is not a whole number from 1 to 999999\nTry 'netsift merge --help'.\n", 2},
        {{"merge", "--delimiter", "\"", "l"}, {{"l", ""}}, "",
         "netsift: merge: --delimiter: '\"' is not one character (or tab) other than a quote\n"
         "Try 'netsift merge --help'.\n", 2},
        {{"merge", "--field", "2", "--label-field", "2", "l"}, {{"l", ""}}, "",
         "netsift: merge: --label-field: the entry's field is no label\nTry 'netsift merge --help'.\n", 2},
    };
    expect_runs(cases);
}

const std::map<std::string, std::string> yesterday_today = {
    {"old", "10.0.0.0/24\n10.0.2.0/24\n2001:db8::/48\n"},
    {"new", "10.0.0.0/25\n10.0.3.0/24 ; new\n2001:db8::/48\n2001:db8:1::1\n"},
};

// The first operand is the old side, so giving "new" before "old" turns each addition into a
// removal. The exit code carries the answer by itself: 0 for equal sets, 1 for a difference, 2 for
// trouble, and --quiet drops the output but keeps the code.
TEST(Diff, ViewsAndExitCodes) {
    // Equal sets print nothing in the plain view, but --count still writes its four lines with
    // zeros, so a reader of the counts finds each family and direction every time.
    const Case cases[] = {
        {{"diff", "old", "new"}, yesterday_today,
         "- 10.0.0.128/25\n- 10.0.2.0/24\n+ 10.0.3.0/24\n+ 2001:db8:1::1/128\n", "", 1},
        {{"diff", "--ranges", "old", "new"}, yesterday_today,
         "- 10.0.0.128-10.0.0.255\n- 10.0.2.0-10.0.2.255\n+ 10.0.3.0-10.0.3.255\n+ 2001:db8:1::1-2001:db8:1::1\n", "",
         1},
        {{"diff", "--count", "old", "new"}, yesterday_today,
         "ipv4 added 256\nipv4 removed 384\nipv6 added 1\nipv6 removed 0\n", "", 1},
        {{"diff", "--json", "new", "old"}, yesterday_today,
         "{\"change\": \"added\", \"network\": \"10.0.0.128/25\", \"first\": \"10.0.0.128\", \"last\": \"10.0.0.255\"}\n"
         "{\"change\": \"added\", \"network\": \"10.0.2.0/24\", \"first\": \"10.0.2.0\", \"last\": \"10.0.2.255\"}\n"
         "{\"change\": \"removed\", \"network\": \"10.0.3.0/24\", \"first\": \"10.0.3.0\", \"last\": \"10.0.3.255\"}\n"
         "{\"change\": \"removed\", \"network\": \"2001:db8:1::1/128\", \"first\": \"2001:db8:1::1\", \"last\": "
         "\"2001:db8:1::1\"}\n",
         "", 1},
        {{"diff", "--count", "--json", "old", "old"}, yesterday_today,
         "{\"version\": 4, \"change\": \"added\", \"addresses\": \"0\"}\n"
         "{\"version\": 4, \"change\": \"removed\", \"addresses\": \"0\"}\n"
         "{\"version\": 6, \"change\": \"added\", \"addresses\": \"0\"}\n"
         "{\"version\": 6, \"change\": \"removed\", \"addresses\": \"0\"}\n",
         "", 0},
        {{"diff", "-q", "old", "new"}, yesterday_today, "", "", 1},
        {{"diff", "--quiet", "old", "old"}, yesterday_today, "", "", 0},
        // The same addresses written otherwise are no difference.
        {{"diff", "a", "b"}, {{"a", "10.0.0.0/31\n"}, {"b", "10.0.0.1\n10.0.0.0 # x\n"}}, "", "", 0},
        // Touching ranges of the two sides stay apart, each with its mark.
        {{"diff", "a", "b"}, {{"a", "10.0.0.0/32\n"}, {"b", "10.0.0.1\n"}}, "- 10.0.0.0/32\n+ 10.0.0.1/32\n", "", 1},
        {{"diff", "a", "b"}, {{"a", "0.0.0.0/0\n::/0\n"}, {"b", ""}}, "- 0.0.0.0/0\n- ::/0\n", "", 1},
        // Trouble is 2, whatever the difference: a bad line still gives the answer of the rest...
        {{"diff", "a", "b"}, {{"a", "10.0.0.1\n"}, {"b", "10.0.0.1\nbad\n"}}, "",
         "netsift: b:2: not an address\n", 2},
        // ...an unreadable file none.
        {{"diff", "a", "gone"}, {{"a", "10.0.0.1\n"}}, "", "netsift: gone: No such file or directory\n", 2},
        {{"diff", "a"}, {{"a", ""}}, "", "netsift: diff: missing operand NEW\nTry 'netsift diff --help'.\n", 2},
        {{"diff", "a", "a", "a"}, {{"a", ""}}, "",
         "netsift: diff: extra operand 'a'\nTry 'netsift diff --help'.\n", 2},
    };
    expect_runs(cases);
}

TEST(Diff, EachSideShapedAsMergeShapesIt) {
    const std::map<std::string, std::string> lists = {
        {"old", "10.0.0.0/22\n10.0.8.0/24\n10.0.9.0/25\n2001:db8::/47\n"},
        {"new", "10.0.0.0/24\n10.0.4.0/23\n10.0.10.0/24\n2001:db8::/48\n"},
        {"a", "10.0.0.0/24\n10.0.1.0/25\n"},
        {"b", "10.0.4.0/24\n"}};
    // Wraps the part that differs in what diff prints around each usage error. The command's name
    // is fixed in both lines, so it serves only this command's rows.
    auto usage_error = [](const std::string& message) {
        return "netsift: diff: " + message + "\nTry 'netsift diff --help'.\n";
    };
    const Case cases[] = {
        {{"diff", "--min-prefix", "24", "old", "new"}, lists,
         "- 10.0.1.0/24\n- 10.0.2.0/24\n- 10.0.3.0/24\n+ 10.0.4.0/24\n+ 10.0.5.0/24\n- 10.0.8.0/24\n"
         "- 10.0.9.0/25\n+ 10.0.10.0/24\n- 2001:db8:1::/48\n",
         "", 1},
        {{"diff", "--prefixes6", "49", "old", "new"}, lists,
         "- 10.0.1.0/24\n- 10.0.2.0/23\n+ 10.0.4.0/23\n- 10.0.8.0/24\n- 10.0.9.0/25\n+ 10.0.10.0/24\n"
         "- 2001:db8:1::/49\n- 2001:db8:1:8000::/49\n",
         "", 1},
        // The removed /24 and /25 may become three /25s; the added /24 is alone in its
        // length and stays: each side has its own allowance and its own lengths.
        {{"diff", "--reduce", "50", "a", "b"}, lists,
         "- 10.0.0.0/25\n- 10.0.0.128/25\n- 10.0.1.0/25\n+ 10.0.4.0/24\n", "", 1},
        {{"diff", "--json", "--min-prefix6", "49", "old", "old"}, lists, "", "", 0},
        {{"diff", "--quiet", "--min-prefix", "32", "old", "new"}, lists, "", "", 1},
        {{"diff", "--ranges", "--min-prefix", "24", "old", "new"}, lists, "",
         usage_error("--min-prefix and --ranges cannot go together"), 2},
        {{"diff", "--count", "--reduce", "10", "old", "new"}, lists, "",
         usage_error("--reduce and --count cannot go together"), 2},
        {{"diff", "--prefixes", "8,x", "old", "new"}, lists, "",
         usage_error("--prefixes: 'x' is not a whole number from 0 to 32"), 2},
        // The changes as a file that changes the set merge wrote of OLD into NEW's: whole
        // elements deleted and added, never one cut.
        {{"diff", "--format", "nft", "--set", "inet/filter/blocklist", "old", "new"}, lists,
         "delete element inet filter blocklist {\n\t10.0.0.0/22,\n\t10.0.8.0/24,\n\t10.0.9.0/25\n}\n"
         "add element inet filter blocklist {\n\t10.0.0.0/24,\n\t10.0.4.0/23,\n\t10.0.10.0/24\n}\n"
         "delete element inet filter blocklist6 {\n\t2001:db8::/47\n}\n"
         "add element inet filter blocklist6 {\n\t2001:db8::/48\n}\n",
         "", 1},
        {{"diff", "--set=blocklist", "old", "new"}, lists, "",
         usage_error("--set needs --format ipset, nft, iptables, ip6tables or mikrotik"), 2},
    };
    expect_runs(cases);
}

// Counts take both families together. For a and b: 256 and 128 + 256 = 384 addresses, 128 in
// common, so the union is 256 + 384 - 128 = 512. Three lists give three pairs, in the order of the
// operands.
TEST(Compare, PairsEachAndTheirViews) {
    // The comma in "c,d" makes the CSV view quote the name, while the table prints it bare. As
    // that list holds every address, its common count with another list is the other's size and
    // the union is its own.
    const std::map<std::string, std::string> lists = {
        {"a", "10.0.0.0/24\n"}, {"b", "10.0.0.0/25\n10.0.1.0/24\n"}, {"c,d", "::/0\n0.0.0.0/0\n"}};
    // The table's columns are as wide as their widest cell, with names to the left and counts to
    // the right, so a longer name or count in the lists moves the spaces expected here. --each is
    // satisfied with one operand; pairs need two.
    const Case cases[] = {
        {{"compare", "a", "b", "c,d"}, lists,
         "name1  name2  addresses1                               addresses2  common"
         "                                    union\n"
         "a      b             256                                      384     128"
         "                                      512\n"
         "a      c,d           256  340282366920938463463374607436063178752     256"
         "  340282366920938463463374607436063178752\n"
         "b      c,d           384  340282366920938463463374607436063178752     384"
         "  340282366920938463463374607436063178752\n",
         "", 0},
        {{"compare", "--csv", "a", "b", "c,d"}, lists,
         "name1,name2,addresses1,addresses2,common,union\na,b,256,384,128,512\n"
         "a,\"c,d\",256,340282366920938463463374607436063178752,256,340282366920938463463374607436063178752\n"
         "b,\"c,d\",384,340282366920938463463374607436063178752,384,340282366920938463463374607436063178752\n",
         "", 0},
        {{"compare", "--json", "a", "b"}, lists,
         "{\"name1\": \"a\", \"name2\": \"b\", \"addresses1\": \"256\", \"addresses2\": \"384\", \"common\": \"128\", "
         "\"union\": \"512\"}\n",
         "", 0},
        {{"compare", "--each", "a"}, lists, "name  addresses\na           256\n", "", 0},
        {{"compare", "--each", "--csv", "a", "b"}, lists, "name,addresses\na,256\nb,384\n", "", 0},
        {{"compare", "a", "b"}, {{"a", "10.0.0.1\nx\n"}, {"b", ""}},
         "name1  name2  addresses1  addresses2  common  union\na      b               1           0       0      1\n",
         "netsift: a:2: not an address\n", 2},
        {{"compare", "a", "gone"}, {{"a", ""}}, "", "netsift: gone: No such file or directory\n", 1},
        {{"compare", "a"}, lists, "", "netsift: compare: missing operand FILE (two or more)\nTry 'netsift compare --help'.\n", 2},
        {{"compare", "--csv", "--json", "a", "b"}, lists, "",
         "netsift: compare: --csv and --json cannot go together\nTry 'netsift compare --help'.\n", 2},
    };
    expect_runs(cases);
}

// The IPv6 space alone is 2^128, one more than an unsigned 128-bit integer can hold. A count that
// wrapped there would come out as just the 4294967296 IPv4 addresses.
TEST(Compare, BothFamiliesWholeCountPast2To128) {
    CommandResult run = run_in_memory({"compare", "--each", "--csv", "a"}, "", {{"a", "0.0.0.0/0\n::/0\n"}});
    EXPECT_EQ(run.standard_output, "name,addresses\na,340282366920938463463374607436063178752\n")
        << "2^128 + 2^32";
}

// Pairs are ordered by the place of their first entry, operand then line, and next by that of the
// second, not by address. Each pair appears once with the earlier entry first, and two entries of
// one file count as well. The last column runs from the higher of the two first addresses to the
// lower of the two last ones.
TEST(Overlaps, PairsInTheOrderOfTheirEntries) {
    // Entries are shown nearly as written: the "# office" comment goes and the "Lab:" name stays,
    // but the tab before the dash in b's third line becomes a space, since tabs separate the
    // output's columns. The repeated line in c is two entries, which overlap each other.
    const std::map<std::string, std::string> lists = {
        {"a", "10.0.0.0/24 # office\n10.0.1.0/24\n10.0.0.128/25\n"},
        {"b", "Lab:10.0.1.5-10.0.1.9\n2001:db8::/32\n10.0.0.0\t- 10.0.0.0\n"},
        {"c", "2001:db8::/48\n2001:db8::/48\n"}};
    // A bad line raises the exit code to 2 yet the pairs among the good lines are still printed.
    // An unreadable file prints none, even though the two entries of "a" overlap by themselves.
    const Case cases[] = {
        {{"overlaps", "a", "b", "c"}, lists,
         "a:1\t10.0.0.0/24\ta:3\t10.0.0.128/25\t10.0.0.128-10.0.0.255\n"
         "a:1\t10.0.0.0/24\tb:3\t10.0.0.0 - 10.0.0.0\t10.0.0.0-10.0.0.0\n"
         "a:2\t10.0.1.0/24\tb:1\tLab:10.0.1.5-10.0.1.9\t10.0.1.5-10.0.1.9\n"
         "b:2\t2001:db8::/32\tc:1\t2001:db8::/48\t2001:db8::-2001:db8:0:ffff:ffff:ffff:ffff:ffff\n"
         "b:2\t2001:db8::/32\tc:2\t2001:db8::/48\t2001:db8::-2001:db8:0:ffff:ffff:ffff:ffff:ffff\n"
         "c:1\t2001:db8::/48\tc:2\t2001:db8::/48\t2001:db8::-2001:db8:0:ffff:ffff:ffff:ffff:ffff\n",
         "", 1},
        {{"overlaps", "--json", "b"}, {{"b", "x:10.0.0.0-10.0.0.9\n10.0.0.9 # \"q\"\n"}},
         "{\"first\": {\"file\": \"b\", \"line\": 1, \"entry\": \"x:10.0.0.0-10.0.0.9\"}, \"second\": {\"file\": \"b\", "
         "\"line\": 2, \"entry\": \"10.0.0.9\"}, \"shared\": \"10.0.0.9-10.0.0.9\"}\n",
         "", 1},
        {{"overlaps", "a"}, {{"a", "10.0.0.0/32\n10.0.0.1\n"}}, "", "", 0},  // touching is no overlap
        {{"overlaps", "a"}, {{"a", "10.0.0.0/31\n10.0.0.1\nbad\n"}}, "a:1\t10.0.0.0/31\ta:2\t10.0.0.1\t10.0.0.1-10.0.0.1\n",
         "netsift: a:3: not an address\n", 2},
        {{"overlaps", "a", "gone"}, {{"a", "10.0.0.0/31\n10.0.0.1\n"}}, "", "netsift: gone: No such file or directory\n", 2},
    };
    expect_runs(cases);
}

// 1 tells a difference or an overlap, so a failed write must not end with it.
TEST(DiffAndOverlaps, AFailedWriteEndsWith2) {
    // The first list spells out its type so that the element type of the outer braces can be
    // deduced; the second may then be bare braces.
    for (std::vector<std::string> arguments : {std::vector<std::string>{"diff", "a", "b"}, {"overlaps", "a", "b"}}) {
        testing::MemoryFiles files;
        // With room enough both commands would end with 1: the /8 differs from the two addresses
        // and also overlaps each of them.
        files.files = {{"a", "10.0.0.0/8\n"}, {"b", "10.0.0.1\n10.0.0.3\n"}};
        files.output_room = 5;
        CommandResult run = run_in_memory(files, arguments);
        EXPECT_EQ(run.exit_code, 2) << arguments[0];
        // The whole of standard error is compared, so the failure must be reported once, not again
        // for each line that could not be written.
        EXPECT_EQ(run.standard_error, "netsift: standard output: No space left on device\n") << arguments[0];
    }
}

TEST(SiftWhich, LabelsBesideTheEntry) {
    const std::map<std::string, std::string> files = {
        {"drop", "1.10.16.0/20 ; SBL256894\n10.0.0.0/8\n"},
        {"plain", "10.1.0.0/16\n"},
        {"p2p", "Some Org:10.1.2.0-10.1.2.255\n"},
        {"log", "a 1.10.16.7\nb 10.9.9.9\nc 10.1.2.3\n"}};
    // Whether the label column appears depends on the lists, not on the matching line: once "drop"
    // has one label, its unlabelled entry fills the column too. In the csv row the quoted field
    // loses its outer quotes, each doubled quote becomes one and the tab a space, giving a b "c".
    // The tabs row also ends in \r\n, and the \r must not end up in the label.
    const Case cases[] = {
        // A label of a line's own or several files bring the column; NETWORKS have it empty.
        {{"sift", "--which", "-f", "drop", "log"}, files,
         "1.10.16.0/20\tSBL256894\ta 1.10.16.7\n10.0.0.0/8\tdrop:2\tb 10.9.9.9\n10.0.0.0/8\tdrop:2\tc 10.1.2.3\n", "",
         0},
        {{"sift", "--which", "-f", "plain", "-f", "p2p", "10.9.0.0/16", "log"}, files,
         "10.9.0.0/16\t\tb 10.9.9.9\n10.1.2.0/24\tp2p:Some Org\tc 10.1.2.3\n", "", 0},
        {{"sift", "-o", "--which", "-f", "p2p", "log"}, files, "10.1.2.0/24\tSome Org\t10.1.2.3\n", "", 0},
        // One file without labels prints as before: the entry alone.
        {{"sift", "--which", "-f", "plain", "log"}, files, "10.1.0.0/16\tc 10.1.2.3\n", "", 0},
        {{"sift", "-f", "drop", "-f", "p2p", "log"}, files, "a 1.10.16.7\nb 10.9.9.9\nc 10.1.2.3\n", "", 0},
        // A tab in a label would make a column of its own.
        {{"sift", "--which", "-f", "tabs", "log"}, {{"tabs", "1.10.16.0/20 # SBL\t256894\r\n"}, {"log", "1.10.16.7\n"}},
         "1.10.16.0/20\tSBL 256894\t1.10.16.7\n", "", 0},
        {{"sift", "--which", "--label-field", "2", "--delimiter", ",", "-f", "csv", "log"},
         {{"csv", "1.10.16.0/20,\"a\tb \"\"c\"\"\"\n"}, {"log", "1.10.16.7\n"}}, "1.10.16.0/20\ta b \"c\"\t1.10.16.7\n", "", 0},
    };
    expect_runs(cases);
}

}  // namespace
}  // namespace netsift
