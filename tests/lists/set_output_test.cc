// The list commands' prefix lengths and firewall files in-process: what each option writes,
// the two files whole, the names a file may carry, and every usage error.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "formats/set_file.h"
#include "lists/set_output.h"
#include "tests/support/command_harness.h"

namespace netsift {
namespace {

using namespace testing;

// One successful run over standard input. There is no field for an error or an exit code, because
// the loop expects none and 0 for each case.
struct Case {
    std::vector<std::string> arguments;
    std::string input;
    std::string output;
    // Says what the case covers and is printed when a check fails.
    const char* fault;
};

// These options change how an answer is cut into blocks, not which addresses it holds: a block of
// a length that is not wanted is replaced by longer prefixes that cover the same addresses.
TEST(SetOutput, PrefixLengthsOfEachCommand) {
    // With --prefixes 24,16 a /15 becomes two /16s, a /23 two /24s and a /31, longer than both,
    // two /32s. With --reduce 100 three entries may grow to six: cutting the two /24s gives 2 + 2
    // + 1 = 5 entries, which leaves /25 as the one length in use. For the repeated option, 8 would
    // keep the /29 whole, while 30 cuts it in two.
    const Case cases[] = {
        {{"merge", "--min-prefix", "24"}, "10.0.0.0/23\n10.0.2.7\n",
         "10.0.0.0/24\n10.0.1.0/24\n10.0.2.7/32\n", "a short block cut, a long one kept"},
        {{"merge", "--min-prefix", "24"}, "2001:db8::/32\n", "2001:db8::/32\n", "IPv6 has its own bound"},
        {{"merge", "--min-prefix6", "33"}, "2001:db8::/32\n10.0.0.0/8\n",
         "10.0.0.0/8\n2001:db8::/33\n2001:db8:8000::/33\n", "and IPv4 is left alone"},
        {{"merge", "--prefixes", "24,16"}, "10.0.0.0/15\n10.2.0.0/23\n10.3.0.0/31\n",
         "10.0.0.0/16\n10.1.0.0/16\n10.2.0.0/24\n10.2.1.0/24\n10.3.0.0/32\n10.3.0.1/32\n",
         "listed lengths in any order, the full length always"},
        {{"merge", "--prefixes6", "64"}, "2001:db8::/63\n", "2001:db8::/64\n2001:db8:0:1::/64\n", "IPv6 lengths"},
        {{"merge", "--min-prefix", "1"}, "0.0.0.0/0\n", "0.0.0.0/1\n128.0.0.0/1\n", "the whole space"},
        {{"merge", "--reduce", "100"}, "10.0.0.0/24\n10.0.1.0/25\n10.0.2.0/24\n",
         "10.0.0.0/25\n10.0.0.128/25\n10.0.1.0/25\n10.0.2.0/25\n10.0.2.128/25\n",
         "three entries may become six: the /24s as /25s; the /25 as 128 /32s is over"},
        {{"merge", "--reduce", "0"}, "10.0.0.0/24\n10.0.1.0/25\n", "10.0.0.0/24\n10.0.1.0/25\n", "no allowance"},
        {{"merge", "--json", "--min-prefix", "31"}, "10.0.0.0/30\n",
         "{\"network\": \"10.0.0.0/31\", \"first\": \"10.0.0.0\", \"last\": \"10.0.0.1\"}\n"
         "{\"network\": \"10.0.0.2/31\", \"first\": \"10.0.0.2\", \"last\": \"10.0.0.3\"}\n", "JSON blocks"},
        {{"range", "--min-prefix", "30", "10.0.0.0", "10.0.0.7"}, "", "10.0.0.0/30\n10.0.0.4/30\n", "range"},
        {{"merge", "--min-prefix", "8", "--min-prefix", "30"}, "10.0.0.0/29\n", "10.0.0.0/30\n10.0.0.4/30\n",
         "the last of a repeated option counts"},
    };
    for (const Case& c : cases) {
        CommandResult run = run_in_memory(c.arguments, c.input);
        EXPECT_EQ(run.standard_output, c.output) << c.fault;
        EXPECT_EQ(run.standard_error, "") << c.fault;
        EXPECT_EQ(run.exit_code, 0) << c.fault;
    }

    // The two commands of several files shape their answer alike.
    std::map<std::string, std::string> files = {{"a", "10.0.0.0/16\n"}, {"b", "10.0.0.0/23\n10.0.128.0/17\n"}};
    CommandResult common = run_in_memory({"common", "--min-prefix", "24", "a", "b"}, "", files);
    // 38 characters are the first three lines: 12 + 12 + 14 with their line feeds.
    EXPECT_EQ(common.standard_output.substr(0, 38), "10.0.0.0/24\n10.0.1.0/24\n10.0.128.0/24\n");
    // Two /24s from the /23 and 2^(24-17) = 128 from the /17.
    EXPECT_EQ(std::count(common.standard_output.begin(), common.standard_output.end(), '\n'), 2 + 128);
    // 10.0.2.0-10.0.127.255 is a /23 to a /18: the /23 to /19 as /24s, the /18 as it is.
    CommandResult except = run_in_memory({"except", "--prefixes", "18,24", "a", "b"}, "", files);
    // The first two lines, of 12 characters each.
    EXPECT_EQ(except.standard_output.substr(0, 24), "10.0.2.0/24\n10.0.3.0/24\n");
    // The rest of the /16 starts with a /23, /22, /21, /20 and /19, which give 2, 4, 8, 16 and 32
    // blocks of /24. The last 1 is the /18, whose length is listed.
    EXPECT_EQ(std::count(except.standard_output.begin(), except.standard_output.end(), '\n'), 2 + 4 + 8 + 16 + 32 + 1);
    EXPECT_TRUE(except.standard_output.ends_with("10.0.63.0/24\n10.0.64.0/18\n"));
}

// The new entries go into NAME.tmp, which is then swapped with NAME, so the set in use is not
// empty while the file loads. After the swap NAME.tmp holds the old entries and is destroyed.
TEST(SetOutput, TheIpsetFile) {
    CommandResult run = run_in_memory({"merge", "--format", "ipset", "--set", "drop"},
                                      "0.0.0.0/0\n2001:db8::1\n");
    // The whole text is compared because the order matters. With -exist, create accepts a set that
    // is already there, so a NAME.tmp left from before could still hold entries; the flush has to
    // come before the first add.
    EXPECT_EQ(run.standard_output,
              "create drop hash:net family inet hashsize 1024 maxelem 4294967295 -exist\n"
              "create drop.tmp hash:net family inet hashsize 1024 maxelem 4294967295 -exist\n"
              "flush drop.tmp\n"
              "add drop.tmp 0.0.0.0/1\n"  // hash:net holds no /0
              "add drop.tmp 128.0.0.0/1\n"
              "swap drop.tmp drop\n"
              "destroy drop.tmp\n"
              "create drop6 hash:net family inet6 hashsize 1024 maxelem 4294967295 -exist\n"
              "create drop6.tmp hash:net family inet6 hashsize 1024 maxelem 4294967295 -exist\n"
              "flush drop6.tmp\n"
              "add drop6.tmp 2001:db8::1/128\n"
              "swap drop6.tmp drop6\n"
              "destroy drop6.tmp\n");
    EXPECT_EQ(run.exit_code, 0);

    // An empty family still empties its set; a long list gets a larger first table.
    std::string many;
    // Each /25 is the lower half of a different /24, so no two can be joined and 3000 entries
    // remain.
    for (int index = 0; index < 3000; ++index) many += "10." + std::to_string(index / 256) + "." + std::to_string(index % 256) + ".0/25\n";
    run = run_in_memory({"merge", "--format", "ipset", "--set", "drop"}, many);
    // 3000 entries get a table of 4096, where the two entries above got 1024.
    EXPECT_NE(run.standard_output.find("create drop.tmp hash:net family inet hashsize 4096 "), std::string::npos);
    // The swap follows the flush directly, with no add between them: the IPv6 set is replaced by
    // an empty one instead of keeping its old entries.
    EXPECT_NE(run.standard_output.find("flush drop6.tmp\nswap drop6.tmp drop6\n"), std::string::npos);
}

// The add lines for the table and the sets change nothing when these exist, so the flush that
// follows finds its sets on a first load as well as on a later one.
TEST(SetOutput, TheNftFile) {
    CommandResult run = run_in_memory({"merge", "--format", "nft", "--set", "inet/filter/blocklist"},
                                      "10.0.0.0/23\n10.0.2.1\n");
    // Both sets are flushed, though the input has no IPv6 entry. For that family no "add element"
    // follows, so its set ends up empty.
    EXPECT_EQ(run.standard_output,
              "add table inet filter\n"
              "add set inet filter blocklist { type ipv4_addr; flags interval; }\n"
              "add set inet filter blocklist6 { type ipv6_addr; flags interval; }\n"
              "flush set inet filter blocklist\n"
              "flush set inet filter blocklist6\n"
              "add element inet filter blocklist {\n"
              "\t10.0.0.0/23,\n"
              "\t10.0.2.1/32\n"
              "}\n");
    // With --ranges a block is written as its first and last address, and a single address stands
    // alone, without a dash or a /32.
    run = run_in_memory({"merge", "--format", "nft", "--set", "ip6/t/s", "--ranges"}, "10.0.0.0/23\n10.0.2.1\n::/0\n");
    EXPECT_NE(run.standard_output.find("add element ip6 t s {\n\t10.0.0.0-10.0.1.255,\n\t10.0.2.1\n}\n"
                                       "add element ip6 t s6 {\n\t::-ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff\n}\n"),
              std::string::npos) << run.standard_output;

    // Statements of 4096 elements: one more element opens a second.
    std::string input;
    for (std::size_t index = 0; index <= 4096; ++index) input += "10.0." + std::to_string(index / 128) + "." +
                                                                  std::to_string(index % 128 * 2) + "\n";
    run = run_in_memory({"merge", "--format", "nft", "--set", "inet/t/s"}, input);
    // A reference into run, so run must not be assigned again while text is in use.
    const std::string& text = run.standard_output;
    std::size_t statements = 0;
    // Counts the statements by their opening words; "add table" and "add set" do not match.
    // Starting at + 1 moves the search past the match just found.
    for (std::size_t at = text.find("add element"); at != std::string::npos; at = text.find("add element", at + 1)) {
        ++statements;
    }
    EXPECT_EQ(statements, 2u);
    // The first statement closes after its 4096th element, without a comma, and the second holds
    // the one left over.
    EXPECT_NE(text.find("10.0.31.254/32\n}\nadd element inet t s {\n\t10.0.32.0/32\n}\n"), std::string::npos);
}

// Names are written into the file unquoted, so a space, a line feed or a semicolon in one could
// end it and begin another statement. The cases sit on both sides of each limit.
TEST(SetOutput, TheNamesAFileMayCarry) {
    struct NameCase {
        // Decides which rules apply: ipset takes a bare name, nft three parts split by slashes.
        Target target;
        // For ipset, 26 characters and the 5 of "6.tmp" make 31. For nft the set name stops at
        // 254, which leaves room for the 6 of the IPv6 set, while the table name, written as it
        // is, may have 255. A printable character is shown in quotes, other bytes as hex, so the
        // two-byte letter is reported by its first byte, 0xc3.
        std::string value;
        std::string problem;  // "" when taken
    } cases[] = {
        {Target::ipset, "drop_list-2", ""},
        {Target::ipset, "_x", ""},
        {Target::ipset, std::string(26, 'a'), ""},  // NAME6.tmp fills 31
        {Target::ipset, std::string(27, 'a'),
         "the set name is longer than 26 characters (ipset names hold 31, and NAME6.tmp needs 5 more)"},
        {Target::ipset, "", "the set name is empty"},
        {Target::ipset, "a b", "the set name holds ' ': names hold letters, digits, _ and - only"},
        {Target::ipset, "a\nflush", "the set name holds byte 0x0a: names hold letters, digits, _ and - only"},
        {Target::ipset, "x.tmp", "the set name holds '.': names hold letters, digits, _ and - only"},
        {Target::ipset, "-exist", "the set name starts with '-': it must start with a letter or _"},
        {Target::ipset, "1st", "the set name starts with '1': it must start with a letter or _"},
        {Target::ipset, "caf\xc3\xa9", "the set name holds byte 0xc3: names hold letters, digits, _ and - only"},
        {Target::nft, "inet/filter/blocklist", ""},
        {Target::nft, "netdev/t/s", ""},
        {Target::nft, "inet/" + std::string(255, 't') + "/" + std::string(254, 's'), ""},
        {Target::nft, "inet/" + std::string(256, 't') + "/s", "the table name is longer than 255 characters"},
        {Target::nft, "inet/t/" + std::string(255, 's'), "the set name is longer than 254 characters"},
        {Target::nft, "inet/filter", "--set takes FAMILY/TABLE/NAME for nft"},
        {Target::nft, "inet/a/b/c", "--set takes FAMILY/TABLE/NAME for nft"},
        {Target::nft, "ipx/t/s", "unknown nftables family ipx: ip, ip6, inet, arp, bridge or netdev"},
        {Target::nft, "in;et/t/s", "the family holds ';': names hold letters, digits, _ and - only"},
        {Target::nft, "inet//s", "the table name is empty"},
        {Target::nft, "inet/filter/drop", "the set name drop is an nft keyword, which nft does not take as a name"},
        {Target::nft, "inet/table/s", "the table name table is an nft keyword, which nft does not take as a name"},
        {Target::nft, "inet/t/drop_list", ""},
        {Target::ipset, "drop", ""},  // ipset has no such words
        {Target::nft, "inet/t/s }", "the set name holds ' ': names hold letters, digits, _ and - only"},
        {Target::nft, "inet/t;flush ruleset/s", "the table name holds ';': names hold letters, digits, _ and - only"},
    };
    for (const NameCase& c : cases) {
        // A new SetFile for each case, so nothing taken from an earlier name can affect the next
        // one.
        SetFile file;
        // Must be set before read_set_name, which picks its rules by it: "drop" is a good name for
        // ipset and a keyword for nft.
        file.target = c.target;
        // The problem comes back as text without the "--set: " that the command puts in front, as
        // the last case of UsageErrors shows.
        EXPECT_EQ(read_set_name(c.value, file), c.problem) << c.value;
    }
}

// The choices named in an error depend on the command: merge lists mmdb among its formats, common
// does not. An option given in its short form is reported by the long one, as -o is by --output.
TEST(SetOutput, UsageErrors) {
    struct ErrorCase {
        std::vector<std::string> arguments;
        // The loop adds the prefix and the hint, so a case holds just the sentence between them.
        std::string message;
    } cases[] = {
        {{"merge", "--min-prefix", "33"}, "--min-prefix: '33' is not a whole number from 0 to 32"},
        {{"merge", "--min-prefix6", "129"}, "--min-prefix6: '129' is not a whole number from 0 to 128"},
        {{"merge", "--min-prefix", "+8"}, "--min-prefix: '+8' is not a whole number from 0 to 32"},
        {{"merge", "--min-prefix", ""}, "--min-prefix: '' is not a whole number from 0 to 32"},
        // A list of lengths names the first that is not one.
        {{"merge", "--prefixes", "8,,24"}, "--prefixes: '' is not a whole number from 0 to 32"},
        {{"merge", "--prefixes", "24,"}, "--prefixes: '' is not a whole number from 0 to 32"},
        {{"merge", "--prefixes6", "64,129"}, "--prefixes6: '129' is not a whole number from 0 to 128"},
        {{"merge", "--reduce", "12.5"}, "--reduce: '12.5' is not a whole number from 0 to 100000"},
        {{"merge", "--reduce", "100001"}, "--reduce: '100001' is not a whole number from 0 to 100000"},
        {{"merge", "--format", "json"},
         "--format: not plain, mmdb, ipset, nft, iptables, ip6tables, nginx, apache, pf, bird, frr, cisco, cisco-acl, "
         "juniper, mikrotik, windows or aws-waf"},
        // Only merge writes a MaxMind DB file, from its entries' labels.
        {{"common", "--format", "mmdb", "a", "b"},
         "--format: not plain, ipset, nft, iptables, ip6tables, nginx, apache, pf, bird, frr, cisco, cisco-acl, juniper, "
         "mikrotik, windows or aws-waf"},
        {{"merge", "--format", "mmdb", "--count"}, "--format mmdb and --count cannot go together"},
        {{"merge", "--format", "mmdb", "--set", "x"}, "--format mmdb and --set cannot go together"},
        {{"merge", "--format", "mmdb", "--reduce", "5"}, "--format mmdb and --reduce cannot go together"},
        {{"merge", "--format", "mmdb", "--comments"}, "--format mmdb and --comments cannot go together"},
        {{"merge", "--mmdb-type", "x"}, "--mmdb-type needs --format mmdb"},
        {{"merge", "-o", "x"}, "--output needs --format mmdb"},
        {{"merge", "--format", "mmdb", "--mmdb-key="}, "--mmdb-key: is empty"},
        {{"merge", "--format", "ipset"}, "--format ipset needs --set NAME"},
        {{"merge", "--format", "nft"}, "--format nft needs --set FAMILY/TABLE/NAME"},
        {{"merge", "--set", "drop"},
         "--set needs --format ipset, nft, iptables, ip6tables, bird, frr, cisco, cisco-acl, juniper, mikrotik, "
         "windows or aws-waf"},
        {{"merge", "--format", "plain", "--set", "drop"},
         "--set needs --format ipset, nft, iptables, ip6tables, bird, frr, cisco, cisco-acl, juniper, mikrotik, "
         "windows or aws-waf"},
        {{"merge", "--format", "ipset", "--set", "d", "--ranges"}, "--format ipset and --ranges cannot go together"},
        {{"merge", "--format", "nft", "--set", "ip/t/s", "--count"}, "--format nft and --count cannot go together"},
        {{"merge", "--format", "nft", "--set", "ip/t/s", "--json"}, "--format nft and --json cannot go together"},
        {{"merge", "--reduce", "10", "--ranges"}, "--reduce and --ranges cannot go together"},
        {{"merge", "--prefixes", "24", "--count"}, "--prefixes and --count cannot go together"},
        {{"merge", "--format", "nft", "--set", "ip/t/s", "--ranges", "--min-prefix", "8"},
         "--min-prefix and --ranges cannot go together"},
        {{"range", "--format", "ipset", "--set", "a b", "10.0.0.0/8"},
         "--set: the set name holds ' ': names hold letters, digits, _ and - only"},
    };
    for (const ErrorCase& c : cases) {
        // The range case takes its addresses from the arguments; for a merge this input would give
        // a line of output if the bad option were let through.
        CommandResult run = run_in_memory(c.arguments, "10.0.0.1\n");
        EXPECT_EQ(run.standard_output, "") << c.message;
        // The command name appears twice, in the prefix and in the hint, and both come from the
        // first argument.
        EXPECT_EQ(run.standard_error, "netsift: " + c.arguments[0] + ": " + c.message + "\nTry 'netsift " +
                                          c.arguments[0] + " --help'.\n");
        // The code 2 is the same for each usage error, whichever command reports it.
        EXPECT_EQ(run.exit_code, 2) << c.message;
    }
}

}  // namespace
}  // namespace netsift
