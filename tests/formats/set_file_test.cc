// The names each target takes and --template's reader: every refusal names its rule.
#include "formats/set_file.h"

#include <gtest/gtest.h>

#include <string>

namespace netsift {
namespace {

// The target has to be set before the name is read, since the rules depend on it. The result is
// the refusal's wording, empty when the name is taken.
std::string name_problem(Target target, std::string_view value) {
    SetFile file;
    file.target = target;
    return read_set_name(value, file);
}

// Several limits come from names the writers derive. An ipset name may have 31 characters and
// ".tmp" with the 6 takes 5, which leaves 26, so 27 is the first length refused. In the same way
// icmpv is refused for its IPv6 twin icmpv6, and 31 letters a because the added 6 makes 32 hex
// digits. "Filter" passes where "filter" does not: BIRD's keywords are compared with their case.
TEST(SetFile, NamesEachTargetRefuses) {
    struct Case {
        Target target;
        std::string name;
        std::string problem;
    } cases[] = {
        {Target::ipset, "blocklist", ""},
        {Target::ipset, std::string(27, 'x'),
         "the set name is longer than 26 characters (ipset names hold 31, and NAME6.tmp needs 5 more)"},
        {Target::ipset, "a;b", "the set name holds ';': names hold letters, digits, _ and - only"},
        {Target::ipset, "6x", "the set name starts with '6': it must start with a letter or _"},
        {Target::nft, "inet/t/icmpv", "the IPv6 set's name icmpv6 is an nft keyword, which nft does not take as a name"},
        {Target::nft, "inet/meter/x", "the table name meter is an nft keyword, which nft does not take as a name"},
        {Target::nft, "inet/t/gc-interval", "the set name gc-interval is an nft keyword, which nft does not take as a name"},
        {Target::nft, "inet/filter", "--set takes FAMILY/TABLE/NAME for nft"},
        {Target::iptables, "INPUT",
         "INPUT is one of iptables' own chains or targets, which a file of netsift must not flush"},
        {Target::iptables, std::string(29, 'c'), "the chain name is longer than 28 characters"},
        {Target::ip6tables, "blocklist", ""},
        {Target::bird, "filter", "filter is a BIRD keyword, which BIRD does not take as a name"},
        {Target::bird, "a-b", "the name holds '-': names hold letters, digits, _ only (no -)"},
        {Target::bird, std::string(31, 'a'), std::string(31, 'a') + "6 is all hex digits, which BIRD reads as a byte string"},
        {Target::bird, "Filter", ""},
        {Target::bird, std::string(64, 'x'), "the name is longer than 63 characters"},
        {Target::cisco_acl, "101", "the access-list name starts with '1': it must start with a letter or _"},
        {Target::aws_waf, std::string(128, 'w'), "the IP set name is longer than 127 characters"},
        {Target::mikrotik, "a b", "the address-list name holds ' ': names hold letters, digits, _ and - only"},
        {Target::windows, "w'x", "the rule name holds ''': names hold letters, digits, _ and - only"},
        {Target::nginx, "x", "--format nginx writes no name"},
    };
    for (const Case& c : cases) EXPECT_EQ(name_problem(c.target, c.name), c.problem) << c.name;
}

// An escape byte after % is shown as ? in the message, so no control character reaches the
// terminal through it.
TEST(SetFile, TemplateReader) {
    struct Case {
        std::string text;
        std::string problem;
    } cases[] = {
        {"%c %a %p %m %w %f %l %L %n %%", ""},
        {"deny %c;", ""},
        {"%", "ends with a lone %: write %% for a %"},
        {"50%", "ends with a lone %: write %% for a %"},
        {"%x", "%x is no field: %c %a %p %m %w %f %l %L %n or %%"},
        {"%\x1b", "%? is no field: %c %a %p %m %w %f %l %L %n or %%"},
    };
    for (const Case& c : cases) {
        // A fresh result for each case, so that nothing read from one template can carry over into
        // the next.
        ParsedTemplate parsed;
        EXPECT_EQ(read_template(c.text, parsed), c.problem) << c.text;
    }
    ParsedTemplate parsed;
    ASSERT_EQ(read_template("a%%b%cc", parsed), "");
    // A field takes exactly one letter after its %, so "a%%b%cc" splits into the literal a%b, the
    // field %c and the literal c. The assertion stops the test here on another count, because the
    // lines below index the pieces.
    ASSERT_EQ(parsed.pieces().size(), 3u) << "literal runs are copied whole, %% among them";
    EXPECT_EQ(parsed.literal(parsed.pieces()[0]), "a%b");
    EXPECT_EQ(parsed.pieces()[1].field, TemplateField::cidr);
    EXPECT_EQ(parsed.literal(parsed.pieces()[2]), "c");
    EXPECT_FALSE(parsed.needs_blocks());
    // A wildcard exists only for a block with a prefix length, so a template with %w cannot be
    // given plain ranges. %c can, as it has a form for both.
    ASSERT_EQ(read_template("%w", parsed), "");
    EXPECT_TRUE(parsed.needs_blocks());
}

}  // namespace
}  // namespace netsift
