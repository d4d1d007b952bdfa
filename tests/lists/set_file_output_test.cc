// The files of the list commands end to end in-process: the guards that write nothing,
// labels on the pieces of a set, route lists, changes in place, and every usage error of
// the options of a file.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/command_harness.h"

namespace netsift {
namespace {

using namespace testing;

// The first argument is the command name, which expect_runs also puts into the expected error
// text, so the arguments must not be empty. Standard input plays no part here: what a command
// reads comes from the files its arguments name.
struct Case {
    std::vector<std::string> arguments;
    std::string output;
    std::string error;  // after "netsift: COMMAND: "; "" for none
    // 0 for a plain success, 1 when diff has changes to report, 2 when an answer or a line was
    // refused.
    int exit_code;
};

// Runs each case over the same files. EXPECT_EQ records a failure and goes on, so one wrong case
// does not hide the ones after it.
void expect_runs(const std::vector<Case>& cases, const std::map<std::string, std::string>& files) {
    for (const Case& c : cases) {
        CommandResult run = run_in_memory(c.arguments, "", files);
        // The cases of a table share the same checks, so a failure could not be told apart by its
        // line of code; the joined arguments name the case. The text is for reading only: a name
        // with a space, such as "more routes", is not quoted.
        std::string shown;
        for (const std::string& argument : c.arguments) shown += argument + " ";
        EXPECT_EQ(run.standard_output, c.output) << shown;
        // Without an expected error, standard error must be wholly empty, so the prefix is added
        // only in front of a message. No line feed is added: the text of a case has to end with
        // its own.
        EXPECT_EQ(run.standard_error, c.error.empty() ? "" : "netsift: " + c.arguments[0] + ": " + c.error) << shown;
        EXPECT_EQ(run.exit_code, c.exit_code) << shown;
    }
}

// Builds what follows "netsift: COMMAND: " in a usage error: the message, then the hint on a line
// of its own. The caller still has to put the prefix in front.
std::string usage(const std::string& command, const std::string& message) {
    return message + "\nTry 'netsift " + command + " --help'.\n";
}

const std::map<std::string, std::string> lists = {
    {"empty", ""},
    {"drop", "10.0.0.0/24 ; SBL 1\n10.0.1.0/24\n10.0.0.128/25 ; inner\n"},
    {"allow", "10.0.0.0/25\n"},
    {"old", "10.0.0.0/24 ; a\n10.0.1.0/24 ; b\n2001:db8::/48\n"},
    {"new", "10.0.0.0/24 ; a2\n10.0.2.0/24 ; c\n2001:db8::/48\n"},
    {"half", "10.0.0.0/25\n2001:db8::/48\n"},
    {"v6", "2001:db8::/32\n"},
    {"routes", "10.0.0.0/24\n10.0.1.0/24\n10.0.0.0/23\n10.0.0.7/24\n2001:db8::/48\n"},
    {"more routes", "10.0.1.0/24\n10.9.0.0/16\n"},
    {"not routes", "10.0.0.1-10.0.0.9\n10.1.0.0/16\n"},
};

// Refusal hangs on the answer, not on the inputs: an empty list, two lists of different families
// and a list less itself all end in the same message and exit code 2.
TEST(SetFileOutput, AnEmptyAnswerWritesNothingUnlessAllowed) {
    const std::string refusal = "the answer is empty, and a file of it would empty the nft set: nothing written "
                                "(--allow-empty writes it)\n";
    // With --allow-empty the iptables case writes a chain without rules, and nginx, whose format
    // has no frame around its entries, writes nothing at all and still succeeds.
    std::vector<Case> cases = {
        {{"merge", "--format", "nft", "--set", "inet/t/s", "empty"}, "", refusal, 2},
        {{"common", "--format", "nft", "--set", "inet/t/s", "drop", "v6"}, "", refusal, 2},
        {{"except", "--format", "nft", "--set", "inet/t/s", "drop", "drop"}, "", refusal, 2},
        // The IPv4 part is what an iptables file holds.
        {{"merge", "--format", "iptables", "--set", "c", "v6"}, "",
         "the answer is empty, and a file of it would empty the iptables set: nothing written (--allow-empty writes "
         "it)\n",
         2},
        {{"merge", "--format", "iptables", "--set", "c", "--allow-empty", "v6"}, "*filter\n:c - [0:0]\nCOMMIT\n", "", 0},
        {{"merge", "empty"}, "", "", 0},  // plain lines are never refused
        {{"merge", "--template", "%c", "empty"}, "", "", 0},
        {{"merge", "--format", "nginx", "--allow-empty", "empty"}, "", "", 0},
    };
    expect_runs(cases, lists);
}

// The bound is on entries of one family, and one entry too many withholds the whole output, not
// just the part that is too long.
TEST(SetFileOutput, AFamilyPastTheTargetsBoundWritesNothing) {
    std::string many;
    for (int index = 0; index <= 10000; ++index) many += "10." + std::to_string(index / 256) + "." + std::to_string(index % 256) + ".1\n";
    CommandResult run = run_in_memory({"merge", "--format", "aws-waf", "--set", "w"}, many);
    EXPECT_EQ(run.standard_output, "");
    EXPECT_EQ(run.standard_error,
              "netsift: merge: the IPv4 part holds 10001 entries, more than the 10000 a aws-waf list takes: nothing "
              "written\n");
    EXPECT_EQ(run.exit_code, 2);
    // AWS WAF holds no /0: the whole space as its halves.
    run = run_in_memory({"merge", "--format", "aws-waf", "--set", "w"}, "0.0.0.0/0\n");
    // The empty IPv6 part is written as an empty list without --allow-empty, because the answer as
    // a whole has an IPv4 entry. Its name is the given one with a 6 added.
    EXPECT_EQ(run.standard_output,
              "{\"Name\": \"w\", \"IPAddressVersion\": \"IPV4\", \"Addresses\": [\"0.0.0.0/1\", \"128.0.0.0/1\"]}\n"
              "{\"Name\": \"w6\", \"IPAddressVersion\": \"IPV6\", \"Addresses\": []}\n");
}

// Asking for %L changes how the answer is cut, not just what is printed beside it: blocks split
// where the label changes, and without it they are joined as far as they go.
TEST(SetFileOutput, LabelsOfTheNarrowestEntry) {
    std::vector<Case> cases = {
        // The inner /25 takes its half of the /24; an entry without a label has none.
        {{"merge", "--template", "%c [%L]", "drop"}, "10.0.0.0/25 [SBL 1]\n10.0.0.128/25 [inner]\n10.0.1.0/24 []\n", "", 0},
        // Several lists: each label after its list's name.
        {{"merge", "--template", "%c [%L]", "allow", "drop"},
         "10.0.0.0/25 []\n10.0.0.128/25 [drop:inner]\n10.0.1.0/24 []\n", "", 0},
        // common and except keep the first list's labels.
        {{"common", "--template", "%c %L", "drop", "allow"}, "10.0.0.0/25 SBL 1\n", "", 0},
        {{"except", "--template", "%c %L", "drop", "allow"}, "10.0.0.128/25 inner\n10.0.1.0/24 \n", "", 0},
        {{"range", "--template", "%n %c [%L]", "10.0.0.1", "10.0.0.2"}, "1 10.0.0.1/32 [10.0.0.1-10.0.0.2]\n2 10.0.0.2/32 [10.0.0.1-10.0.0.2]\n",
         "", 0},
        // Pieces of one label side by side are one; without %L the answer is joined whole.
        {{"merge", "--template", "%c %L", "old"}, "10.0.0.0/24 a\n10.0.1.0/24 b\n2001:db8::/48 \n", "", 0},
        {{"merge", "--template", "%c", "old"}, "10.0.0.0/23\n2001:db8::/48\n", "", 0},
        {{"merge", "--template", "%c", "drop"}, "10.0.0.0/23\n", "", 0},
    };
    expect_runs(cases, lists);
}

// Here a prefix is an item of its own, compared by address and length, and not a set of addresses.
// A /23 and the /24s inside it therefore stand side by side instead of being merged.
TEST(SetFileOutput, RouteLists) {
    std::vector<Case> cases = {
        {{"merge", "--routes", "routes"}, "10.0.0.0/23\n10.0.0.0/24\n10.0.1.0/24\n2001:db8::/48\n", "", 0},
        {{"merge", "--aggregate", "routes"}, "10.0.0.0/23 le 24\n2001:db8::/48\n", "", 0},
        {{"merge", "--routes", "routes", "more routes"},
         "10.0.0.0/23\n10.0.0.0/24\n10.0.1.0/24\n10.9.0.0/16\n2001:db8::/48\n", "", 0},
        {{"common", "--routes", "routes", "more routes"}, "10.0.1.0/24\n", "", 0},
        {{"except", "--routes", "routes", "more routes"}, "10.0.0.0/23\n10.0.0.0/24\n2001:db8::/48\n", "", 0},
        {{"merge", "--aggregate", "--format", "frr", "--set", "r", "routes"},
         "no ip prefix-list r\nip prefix-list r seq 5 permit 10.0.0.0/23 le 24\nno ipv6 prefix-list r\n"
         "ipv6 prefix-list r seq 5 permit 2001:db8::/48\n",
         "", 0},
        {{"range", "--aggregate", "10.0.0.0-10.0.1.255"}, "10.0.0.0/23\n", "", 0},
        {{"merge", "--routes", "--format", "bird", "--set", "r", "empty"}, "",
         "the answer is empty, and a file of it would empty the list: nothing written (--allow-empty writes it)\n", 2},
    };
    expect_runs(cases, lists);
    // A range that is no one CIDR is a bad line, named by its list and line.
    CommandResult run = run_in_memory({"merge", "--routes", "not routes"}, "", lists);
    // The bad line costs only itself: the good route after it is still written, though the exit
    // code is 2.
    EXPECT_EQ(run.standard_output, "10.1.0.0/16\n");
    EXPECT_EQ(run.standard_error, "netsift: not routes:1: 10.0.0.1-10.0.0.9 is no route: a route is one CIDR\n");
    EXPECT_EQ(run.exit_code, 2);
}

// The exit code tells the outcomes apart: 1 when there are changes to write, 0 when there are none
// for the chosen target, 2 when a guard refused them.
TEST(SetFileOutput, ChangesInPlace) {
    std::vector<Case> cases = {
        // Whole elements of each side's file: OLD's /23 goes, NEW's two /24s come.
        {{"diff", "--format", "ipset", "--set", "s", "old", "new"},
         "add s 10.0.0.0/24 -exist\nadd s 10.0.2.0/24 -exist\ndel s 10.0.0.0/23 -exist\n", "", 1},
        // A new label alone: ipset's add -exist gives the element its comment, nft deletes and adds.
        {{"diff", "--format", "ipset", "--set", "s", "--comments", "old", "new"},
         "add s 10.0.0.0/24 comment \"a2\" -exist\nadd s 10.0.2.0/24 comment \"c\" -exist\ndel s 10.0.1.0/24 -exist\n", "",
         1},
        {{"diff", "--format", "nft", "--set", "inet/t/s", "--comments", "old", "new"},
         "delete element inet t s {\n\t10.0.0.0/24,\n\t10.0.1.0/24\n}\n"
         "add element inet t s {\n\t10.0.0.0/24 comment \"a2\",\n\t10.0.2.0/24 comment \"c\"\n}\n",
         "", 1},
        {{"diff", "--format", "mikrotik", "--set", "l", "--timeout", "60", "old", "new"},
         "/ip firewall address-list\nremove [find list=l address=10.0.0.0/23]\n/ip firewall address-list\n"
         "add list=l address=10.0.0.0/24 timeout=60s\nadd list=l address=10.0.2.0/24 timeout=60s\n",
         "", 1},
        {{"diff", "--format", "ip6tables", "--set", "c", "old", "new"}, "*filter\nCOMMIT\n", "", 0},
        {{"diff", "--format", "nft", "--set", "inet/t/s", "old", "old"}, "", "", 0},
        {{"diff", "--format", "nft", "--set", "inet/t/s", "old", "empty"}, "",
         "NEW is empty, and its changes would empty the set: nothing written (--allow-empty writes them)\n", 2},
        {{"diff", "--format", "nft", "--set", "inet/t/s", "--allow-empty", "v6", "empty"},
         "delete element inet t s6 {\n\t2001:db8::/32\n}\n", "", 1},
        // The guard counts addresses, each family apart: half of the IPv4 ones go.
        {{"diff", "--max-change", "49", "old", "half"}, "",
         "the changes take away 75.00% of OLD's IPv4 addresses, more than --max-change 49 allows: nothing written\n", 2},
        {{"diff", "--max-change", "75", "old", "half"}, "- 10.0.0.128/25\n- 10.0.1.0/24\n", "", 1},
        {{"diff", "--max-change", "0", "old", "old"}, "", "", 0},
        {{"diff", "--max-change", "99", "--format", "nft", "--set", "inet/t/s", "v6", "allow"}, "",
         "the changes take away 100.00% of OLD's IPv6 addresses, more than --max-change 99 allows: nothing written\n", 2},
    };
    expect_runs(cases, lists);
}

// Each case breaks one rule about values or about options that exclude or need one another. The
// two timeouts lie just outside the range, at 0 and 2147484.
TEST(SetFileOutput, UsageErrors) {
    struct ErrorCase {
        std::vector<std::string> arguments;
        // Without the prefix and the hint, which the loop adds.
        std::string message;
    } cases[] = {
        {{"merge", "--format", "nft", "--set", "ip/t/s", "--template", "%c"}, "--format nft and --template cannot go together"},
        {{"merge", "--template", "%q"}, "--template: %q is no field: %c %a %p %m %w %f %l %L %n or %%"},
        {{"merge", "--template", "%p", "--ranges"}, "--template: %p, %m and %w need CIDRs, not --ranges"},
        {{"merge", "--template", "%c", "--json"}, "--template and --json cannot go together"},
        {{"merge", "--format", "nginx", "--ranges"}, "--format nginx and --ranges cannot go together"},
        {{"merge", "--format", "nginx", "--set", "x"}, "--set: --format nginx writes no name"},
        {{"merge", "--format", "bird"}, "--format bird needs --set NAME"},
        {{"merge", "--allow"}, "--allow needs --format nginx, apache, cisco-acl or windows"},
        {{"merge", "--format", "ipset", "--set", "s", "--allow"}, "--format ipset and --allow cannot go together"},
        {{"merge", "--format", "nginx", "--deny"}, "--format nginx and --deny cannot go together"},
        {{"merge", "--format", "nginx", "--timeout", "5"}, "--format nginx and --timeout cannot go together"},
        {{"merge", "--format", "ipset", "--set", "s", "--timeout", "0"},
         "--timeout: '0' is not a whole number from 1 to 2147483"},
        {{"merge", "--format", "nft", "--set", "ip/t/s", "--timeout", "2147484"},
         "--timeout: '2147484' is not a whole number from 1 to 2147483"},
        {{"merge", "--format", "iptables", "--set", "c", "--target", "-j"},
         "--target: the target starts with '-': it must start with a letter or _"},
        {{"merge", "--counters"}, "--counters needs --format ipset or nft"},
        {{"merge", "--allow-empty"}, "--allow-empty needs --format: plain lines and templates are never refused"},
        {{"merge", "--routes", "--ranges"}, "--routes and --ranges cannot go together"},
        {{"merge", "--aggregate", "--count"}, "--aggregate and --count cannot go together"},
        {{"merge", "--routes", "--min-prefix", "8"}, "--min-prefix and --routes cannot go together"},
        {{"merge", "--routes", "--format", "nft", "--set", "ip/t/s"}, "--format nft and --routes cannot go together"},
        {{"merge", "--routes", "--template", "%c %L"}, "--routes and --template's %L cannot go together"},
        {{"merge", "--aggregate", "--template", "%c"}, "--template and --aggregate cannot go together"},
        {{"diff", "--format", "nginx", "a", "b"},
         "--format: diff writes changes as plain lines or for ipset, nft, iptables, ip6tables or mikrotik"},
        {{"diff", "--quiet", "--format", "ipset", "--set", "s", "a", "b"}, "--quiet and --format cannot go together"},
        {{"diff", "--max-change", "101", "a", "b"}, "--max-change: '101' is not a whole number from 0 to 100"},
        {{"diff", "--template", "%c", "a", "b"}, "unknown option --template"},
        {{"merge", "--max-change", "5"}, "unknown option --max-change"},
    };
    for (const ErrorCase& c : cases) {
        // The input is a valid entry, so a command that went on in spite of the error would print
        // something and fail the next check.
        CommandResult run = run_in_memory(c.arguments, "10.0.0.1\n");
        EXPECT_EQ(run.standard_output, "") << c.message;
        // The whole of standard error is compared, so a second message would fail too. The diff
        // cases name files a and b that are not supplied, yet the option is what gets reported.
        EXPECT_EQ(run.standard_error, "netsift: " + c.arguments[0] + ": " + usage(c.arguments[0], c.message));
        EXPECT_EQ(run.exit_code, 2) << c.message;
    }
}

}  // namespace
}  // namespace netsift
