// Range tables as lists through the commands in-process: each form and its refusals,
// the label filters, merge and tally by label, and info --in in its three views.
#include <gtest/gtest.h>

#include <map>
#include <span>
#include <string>
#include <vector>

#include "tests/support/command_cases.h"

namespace netsift {
namespace {

using testing::expect_run;

// Runs merge, tally and info in memory over small range tables and compares the output, the error
// text and the exit code with literals. A test lists its runs as rows of this type and hands them
// to expect_runs, which passes each one to expect_run together with a map from file name to
// content. Unless a test brings its own map, that is the shared tables map, so a changed row there
// shifts the expected text of several tests at once. Where many runs read the same table, a local
// lambda puts the fixed table options and the varying ones into one command line.
struct Case {
    // The command line from the command name on, without the program's name in front.
    std::vector<std::string> arguments;
    std::string output;
    // The whole expected error text, final newline included; the rows that succeed leave it empty.
    std::string error;
    // 0 also holds for a run whose filters leave no entry at all; the refused rows expect 2.
    int exit_code;
};

// An AS table of start and end, a table of the same as numbers, RIR statistics and a
// cloud's JSON range file.
const std::map<std::string, std::string> tables = {
    {"as.tsv",
     "1.0.4.0\t1.0.7.255\t38803\tAU\tGtelecom Pty Ltd\n"
     "1.0.16.0\t1.0.16.255\t2519\tJP\t\"ARTERIA, Inc.\"\n"
     "1.0.17.0\t1.0.31.255\t2519\tJP\tARTERIA\n"
     "2001:200::\t2001:200:ffff:ffff:ffff:ffff:ffff:ffff\t2500\tJP\tWIDE\n"},
    {"as.csv", "16778240,16779263,38803\n16781312,16781567,2519\n"},
    {"delegated",
     "2|apnic|20240101|5|19830613|20231231|+1000\n"
     "apnic|*|ipv4|*|3|summary\n"
     "apnic|*|asn|*|1|summary\n"
     "apnic|JP|asn|173|1|20020801|allocated\n"
     "apnic|CN|ipv4|1.0.1.0|768|20110414|allocated\n"
     "apnic|AU|ipv4|1.0.4.0|1000|20110412|allocated|A91872ED\n"
     "apnic||ipv4|1.0.9.0|256||available|\n"
     "apnic|JP|ipv6|2001:200::|35|19990813|allocated\n"},
    {"ranges.json",
     "{\"prefixes\": [\n"
     "  {\"ip_prefix\": \"3.5.140.0/22\", \"region\": \"ap-northeast-2\"},\n"
     "  {\"ipv6_prefix\": \"2600:1f14::/35\", \"region\": \"us-west-2\"}\n"
     "]}\n"},
};

// Takes a span so that each test can pass its local array of any length. Standard input is the
// empty string for every row, so the data has to come from the files map. A test that needs a file
// outside the shared tables has to pass a map holding everything its rows name, because the
// argument replaces the default instead of adding to it.
void expect_runs(std::span<const Case> cases, const std::map<std::string, std::string>& files = tables) {
    for (const Case& c : cases) expect_run(c.arguments, "", files, {c.output, c.error, c.exit_code});
}

// Builds the two lines of a usage error: usage("merge", "x") gives "netsift: merge: x", then "Try
// 'netsift merge --help'.". Errors about the data, such as "netsift: as.csv:1: not an address",
// carry no such hint and are written out in the rows.
std::string usage(const std::string& command, const std::string& message) {
    return "netsift: " + command + ": " + message + "\nTry 'netsift " + command + " --help'.\n";
}

TEST(Tables, EveryFormThroughMerge) {
    const Case cases[] = {
        {{"merge", "--field", "1,2", "as.tsv"}, "1.0.4.0/22\n1.0.16.0/20\n2001:200::/32\n", "", 0},
        {{"merge", "--field", "2,1", "as.tsv"}, "",  // the last is no address then
         "netsift: as.tsv:1: first address is above the last\nnetsift: as.tsv:2: first address is above the last\n"
         "netsift: as.tsv:3: first address is above the last\nnetsift: as.tsv:4: first address is above the last\n",
         2},
        {{"merge", "--field", "1,2", "--delimiter", ",", "--numeric", "4", "as.csv"}, "1.0.4.0/22\n1.0.16.0/24\n", "",
         0},
        {{"merge", "--field", "1,2", "--delimiter", ",", "as.csv"}, "",
         "netsift: as.csv:1: not an address\nnetsift: as.csv:2: not an address\n", 2},
        {{"merge", "--layout", "rir", "delegated"},
         "1.0.1.0/24\n1.0.2.0/23\n1.0.4.0/23\n1.0.6.0/24\n1.0.7.0/25\n1.0.7.128/26\n1.0.7.192/27\n1.0.7.224/29\n"
         "1.0.9.0/24\n2001:200::/35\n",
         "", 0},
        {{"merge", "--ranges", "--layout", "rir", "delegated"},
         "1.0.1.0-1.0.7.231\n1.0.9.0-1.0.9.255\n2001:200::-2001:200:1fff:ffff:ffff:ffff:ffff:ffff\n", "", 0},
        {{"merge", "--find", "ranges.json"}, "3.5.140.0/22\n2600:1f14::/35\n", "", 0},
        {{"merge", "--find", "as.tsv"},  // every address of the table, no range of two fields
         "1.0.4.0/32\n1.0.7.255/32\n1.0.16.0/32\n1.0.16.255/32\n1.0.17.0/32\n1.0.31.255/32\n2001:200::/128\n"
         "2001:200:ffff:ffff:ffff:ffff:ffff:ffff/128\n",
         "", 0},
    };
    expect_runs(cases);
}

TEST(Tables, OptionsThatCannotGoTogether) {
    // Every row is refused over its options alone, with exit code 2 and nothing on standard
    // output. The tables named do exist, so a missing file cannot be the cause of the error. With
    // --field 1,2 the end field is as unfit for a label as the start field, which is why
    // --label-field 2 is refused.
    const Case cases[] = {
        {{"merge", "--field", "1,1", "as.tsv"}, "",
         usage("merge", "--field: '1,1' names one field twice"), 2},
        {{"merge", "--field", "1,x", "as.tsv"}, "",
         usage("merge", "--field: 'x' is not a whole number from 1 to 999999"), 2},
        {{"merge", "--field", "1,2", "--label-field", "2", "as.tsv"}, "",
         usage("merge", "--label-field: the entry's field is no label"), 2},
        {{"merge", "--numeric", "5", "as.csv"}, "", usage("merge", "--numeric: '5' is neither 4 nor 6"), 2},
        {{"merge", "--layout", "csv", "as.csv"}, "", usage("merge", "--layout: 'csv' is no layout (rir is one)"), 2},
        {{"merge", "--layout", "rir", "--field", "4", "delegated"}, "",
         usage("merge", "--layout and --field cannot go together"), 2},
        {{"merge", "--find", "--label-field", "2", "ranges.json"}, "",
         usage("merge", "--find and --label-field cannot go together"), 2},
        {{"merge", "--find", "--layout", "rir", "ranges.json"}, "",
         usage("merge", "--layout and --find cannot go together"), 2},
        {{"merge", "--by-label", "--count", "as.tsv"}, "", usage("merge", "--by-label and --count cannot go together"),
         2},
        {{"tally", "--by-label", "as.tsv"}, "", usage("tally", "--by-label needs --in"), 2},
    };
    expect_runs(cases);
}

TEST(Tables, LabelsKeptAndDropped) {
    // The label is the third field, the number such as 2519. Two rows of as.tsv share it, so one
    // label can select more than one range.
    const std::vector<std::string> table = {"--field", "1,2", "--delimiter", "tab", "--label-field", "3"};
    // Puts the options under test before the table options and the file name last, so each row
    // below shows just what differs.
    auto merge = [&](std::vector<std::string> options) {
        std::vector<std::string> line = {"merge"};
        line.insert(line.end(), options.begin(), options.end());
        line.insert(line.end(), table.begin(), table.end());
        line.push_back("as.tsv");
        return line;
    };
    const Case cases[] = {
        {merge({"--only-label", "2519"}), "1.0.16.0/20\n", "", 0},
        {merge({"--only-label", "2519", "--only-label", "2500"}), "1.0.16.0/20\n2001:200::/32\n", "", 0},
        {merge({"--skip-label", "2519"}), "1.0.4.0/22\n2001:200::/32\n", "", 0},
        {merge({"--only-label", "2519", "--skip-label", "2519"}), "", "", 0},
        {merge({"--only-label", "AS2519"}), "", "", 0},  // exactly the label
        // The country of an RIR row is its label; a row of unassigned space has none.
        {{"merge", "--layout", "rir", "--only-label", "AU", "delegated"},
         "1.0.4.0/23\n1.0.6.0/24\n1.0.7.0/25\n1.0.7.128/26\n1.0.7.192/27\n1.0.7.224/29\n", "", 0},
        {{"merge", "--layout", "rir", "--only-label", "", "delegated"}, "1.0.9.0/24\n", "", 0},
        {{"merge", "--find", "--skip-label", "", "ranges.json"}, "", "", 0},
    };
    expect_runs(cases);
}

TEST(Tables, MergeByLabel) {
    // The fifth field holds names with blanks, and one with a comma inside quotes, so the split
    // has to be at tabs. The file name is already part of this list and therefore ends the command
    // line.
    const std::vector<std::string> table = {"--field", "1,2", "--delimiter", "tab", "--label-field", "5", "as.tsv"};
    auto merge = [&](std::vector<std::string> options) {
        std::vector<std::string> line = {"merge", "--by-label"};
        line.insert(line.end(), options.begin(), options.end());
        line.insert(line.end(), table.begin(), table.end());
        return line;
    };
    const Case cases[] = {
        {merge({}), "1.0.17.0/24 ARTERIA\n1.0.18.0/23 ARTERIA\n1.0.20.0/22 ARTERIA\n1.0.24.0/21 ARTERIA\n"
                    "1.0.16.0/24 ARTERIA, Inc.\n1.0.4.0/22 Gtelecom Pty Ltd\n2001:200::/32 WIDE\n", "", 0},
        {merge({"--ranges", "--json", "--only-label", "ARTERIA, Inc."}),
         "{\"first\": \"1.0.16.0\", \"last\": \"1.0.16.255\", \"label\": \"ARTERIA, Inc.\"}\n", "", 0},
        {merge({"--json", "--only-label", "WIDE"}),
         "{\"network\": \"2001:200::/32\", \"first\": \"2001:200::\", \"last\": "
         "\"2001:200:ffff:ffff:ffff:ffff:ffff:ffff\", \"label\": \"WIDE\"}\n", "", 0},
        {merge({"--min-prefix", "22", "--only-label", "ARTERIA"}),
         "1.0.17.0/24 ARTERIA\n1.0.18.0/23 ARTERIA\n1.0.20.0/22 ARTERIA\n1.0.24.0/22 ARTERIA\n1.0.28.0/22 ARTERIA\n",
         "", 0},
        // A label no set name holds stops the run before a byte is written.
        {merge({"--format", "ipset", "--set", "as"}), "",
         "netsift: merge: the label 'ARTERIA, Inc.' makes no set name: the set name holds ',': names hold letters, "
         "digits, _ and - only\n", 2},
    };
    expect_runs(cases);
    const Case sets[] = {
        {{"merge", "--by-label", "--field", "1,2", "--label-field", "3", "--only-label", "38803", "--format",
          "ipset", "--set", "as", "as.tsv"},
         "create as_38803 hash:net family inet hashsize 1024 maxelem 4294967295 -exist\n"
         "create as_38803.tmp hash:net family inet hashsize 1024 maxelem 4294967295 -exist\n"
         "flush as_38803.tmp\nadd as_38803.tmp 1.0.4.0/22\nswap as_38803.tmp as_38803\ndestroy as_38803.tmp\n"
         "create as_388036 hash:net family inet6 hashsize 1024 maxelem 4294967295 -exist\n"
         "create as_388036.tmp hash:net family inet6 hashsize 1024 maxelem 4294967295 -exist\n"
         "flush as_388036.tmp\nswap as_388036.tmp as_388036\ndestroy as_388036.tmp\n",
         "", 0},
        {{"merge", "--by-label", "--layout", "rir", "--skip-label", "", "--format", "nft", "--set", "inet/geo/cc",
          "delegated"},
         "add table inet geo\n"
         "add set inet geo cc_AU { type ipv4_addr; flags interval; }\n"
         "add set inet geo cc_AU6 { type ipv6_addr; flags interval; }\n"
         "flush set inet geo cc_AU\nflush set inet geo cc_AU6\n"
         "add element inet geo cc_AU {\n\t1.0.4.0/23,\n\t1.0.6.0/24,\n\t1.0.7.0/25,\n\t1.0.7.128/26,\n"
         "\t1.0.7.192/27,\n\t1.0.7.224/29\n}\n"
         "add table inet geo\n"
         "add set inet geo cc_CN { type ipv4_addr; flags interval; }\n"
         "add set inet geo cc_CN6 { type ipv6_addr; flags interval; }\n"
         "flush set inet geo cc_CN\nflush set inet geo cc_CN6\n"
         "add element inet geo cc_CN {\n\t1.0.1.0/24,\n\t1.0.2.0/23\n}\n"
         "add table inet geo\n"
         "add set inet geo cc_JP { type ipv4_addr; flags interval; }\n"
         "add set inet geo cc_JP6 { type ipv6_addr; flags interval; }\n"
         "flush set inet geo cc_JP\nflush set inet geo cc_JP6\n"
         "add element inet geo cc_JP6 {\n\t2001:200::/35\n}\n",
         "", 0},
    };
    expect_runs(sets);
}

TEST(Tables, TallyByLabel) {
    const std::map<std::string, std::string> files = {
        {"as.tsv", tables.at("as.tsv")},
        {"log",
         "1.0.4.1 1.0.16.9 1.0.17.1\n"  // two of ARTERIA's, one of Gtelecom's
         "GET from 1.0.7.255 and 9.9.9.9\n"
         "[2001:200::1]:443 1.0.31.255\n"},
    };
    const std::vector<std::string> table = {"--field", "1,2", "--delimiter", "tab", "--label-field", "3"};
    // Unlike merge, tally gets its table through --in, and the operand at the end is the text to
    // count.
    auto tally = [&](std::vector<std::string> options) {
        std::vector<std::string> line = {"tally", "--in", "as.tsv", "--by-label"};
        line.insert(line.end(), table.begin(), table.end());
        line.insert(line.end(), options.begin(), options.end());
        line.push_back("log");
        return line;
    };
    const Case cases[] = {
        {tally({}), "3 2519\n2 38803\n1 2500\n1 outside\n", "", 0},
        {tally({"--json"}),
         "{\"label\": \"2519\", \"count\": \"3\"}\n{\"label\": \"38803\", \"count\": \"2\"}\n"
         "{\"label\": \"2500\", \"count\": \"1\"}\n{\"label\": null, \"count\": \"1\"}\n",
         "", 0},
        {tally({"--top", "2"}), "3 2519\n2 38803\n", "", 0},
        {tally({"--min", "2"}), "3 2519\n2 38803\n", "", 0},
        // A line counts once for a label, whichever of its entries hold its addresses.
        {tally({"--lines"}), "2 2519\n2 38803\n1 2500\n1 outside\n", "", 0},
    };
    // The log exists only in this map, so the default tables would not do here.
    expect_runs(cases, files);
    // The counts of shards added up give the same labels.
    const std::map<std::string, std::string> shards = {
        {"as.tsv", tables.at("as.tsv")}, {"counts", "5 1.0.16.9\n2 1.0.4.1\n1 2001:200::1\n4 8.8.8.8\n"}};
    expect_run({"tally", "--counts", "--in", "as.tsv", "--field", "1,2", "--label-field", "3", "--by-label", "counts"},
               "", shards, {"5 2519\n2 38803\n1 2500\n4 outside\n", "", 0});
}

TEST(Tables, InfoIn) {
    const std::vector<std::string> table = {"--field", "1,2", "--delimiter", "tab", "--label-field", "5"};
    // Here the operands, the addresses to describe, come in with the options and end the line.
    auto info = [&](std::vector<std::string> options) {
        std::vector<std::string> line = {"info", "--in", "as.tsv"};
        line.insert(line.end(), table.begin(), table.end());
        line.insert(line.end(), options.begin(), options.end());
        return line;
    };
    const std::string human =
        "input            1.0.16.7\nversion          4\naddress          1.0.16.7\nprefix           32\n"
        "netmask          255.255.255.255\nwildcard         0.0.0.0\nnetwork          1.0.16.7/32\n"
        "broadcast        none\nfirst            1.0.16.7\nlast             1.0.16.7\nhosts            1\n"
        "addresses        1\ntype             global\nreverse_pointer  7.16.0.1.in-addr.arpa\n"
        "entry            1.0.16.0/24\nlabel            ARTERIA, Inc.\n\n"
        "input            1.0.8.1/31\nversion          4\naddress          1.0.8.1\nprefix           31\n"
        "netmask          255.255.255.254\nwildcard         0.0.0.1\nnetwork          1.0.8.0/31\n"
        "broadcast        none\nfirst            1.0.8.0\nlast             1.0.8.1\nhosts            2\n"
        "addresses        2\ntype             global\nreverse_pointer  1.8.0.1.in-addr.arpa\n"
        "entry            none\nlabel            none\n";
    const Case cases[] = {
        {info({"1.0.16.7", "1.0.8.1/31"}), human, "", 0},
        {info({"--json", "1.0.5.5", "2001:200::9"}),
         "{\"input\": \"1.0.5.5\", \"version\": 4, \"address\": \"1.0.5.5\", \"prefix\": 32, \"netmask\": "
         "\"255.255.255.255\", \"wildcard\": \"0.0.0.0\", \"network\": \"1.0.5.5/32\", \"broadcast\": null, "
         "\"first\": \"1.0.5.5\", \"last\": \"1.0.5.5\", \"hosts\": \"1\", \"addresses\": \"1\", \"type\": \"global\", "
         "\"reverse_pointer\": \"5.5.0.1.in-addr.arpa\", \"entry\": \"1.0.4.0/22\", \"label\": \"Gtelecom Pty Ltd\"}\n"
         "{\"input\": \"2001:200::9\", \"version\": 6, \"address\": \"2001:200::9\", \"prefix\": 128, \"netmask\": "
         "\"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff\", \"wildcard\": \"::\", \"network\": \"2001:200::9/128\", "
         "\"broadcast\": null, \"first\": \"2001:200::9\", \"last\": \"2001:200::9\", \"hosts\": \"1\", "
         "\"addresses\": \"1\", \"type\": \"global\", \"reverse_pointer\": "
         "\"9.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.2.0.1.0.0.2.ip6.arpa\", \"entry\": \"2001:200::/32\", "
         "\"label\": \"WIDE\"}\n",
         "", 0},
        {info({"--kv", "1.0.17.1"}),
         "INPUT=1.0.17.1\nVERSION=4\nADDRESS=1.0.17.1\nPREFIX=32\nNETMASK=255.255.255.255\nWILDCARD=0.0.0.0\n"
         "NETWORK=1.0.17.1/32\nBROADCAST=\nFIRST=1.0.17.1\nLAST=1.0.17.1\nHOSTS=1\nADDRESSES=1\nTYPE=global\n"
         "REVERSE_POINTER=1.17.0.1.in-addr.arpa\nENTRY=1.0.17.0-1.0.31.255\nLABEL=ARTERIA\n",
         "", 0},
        {info({"--kv", "9.9.9.9"}),
         "INPUT=9.9.9.9\nVERSION=4\nADDRESS=9.9.9.9\nPREFIX=32\nNETMASK=255.255.255.255\nWILDCARD=0.0.0.0\n"
         "NETWORK=9.9.9.9/32\nBROADCAST=\nFIRST=9.9.9.9\nLAST=9.9.9.9\nHOSTS=1\nADDRESSES=1\nTYPE=global\n"
         "REVERSE_POINTER=9.9.9.9.in-addr.arpa\nENTRY=\nLABEL=\n",
         "", 0},
        {{"info", "--in", "gone", "1.0.16.7"}, "", "netsift: gone: No such file or directory\n", 2},
    };
    expect_runs(cases);
}

}  // namespace
}  // namespace netsift
