// The address scanner on the cases that decide what counts as an address in a line.
#include "address/address_scanner.h"

#include <gtest/gtest.h>

#include <string>

namespace netsift {
namespace {

// The addresses found, as they stand in the line, joined by "|".
std::string found_in(std::string_view line) {
    AddressScanner scanner(line);
    FoundAddress found;
    std::string joined;
    while (scanner.next(found)) {
        if (!joined.empty()) joined += '|';
        joined += line.substr(found.begin, found.end - found.begin);
    }
    return joined;
}

TEST(AddressScanner, FindsWhatTheRuleCallsAnAddress) {
    struct Case {
        std::string line;
        const char* found;
    } cases[] = {
        {"10.1.2.3:8080", "10.1.2.3"},              // one colon: no IPv6, the dotted run stays
        {"[2001:db8::1]:443", "2001:db8::1"},
        {"from=10.1.2.3,", "10.1.2.3"},
        {"host 1.2.3.4.", "1.2.3.4"},               // the dot at the run's end is left off
        {"..1.2.3.4..", "1.2.3.4"},
        {"1.2.3.4.5", ""},                          // a maximal run is never cut shorter
        {"010.1.2.3", ""},                          // a leading zero is refused
        {"1.2.3.04", ""},
        {"256.1.1.1", ""},
        {"1.2.3", ""},
        {"00:11:22:33:44:55", ""},                  // six groups, no "::"
        {"12:34:56", ""},                           // a time of day
        {"::ffff:1.2.3.4", "::ffff:1.2.3.4"},       // one IPv6 address, not also an IPv4
        {"x1.2.3.4 host-1.2.3.4 abc1.2.3.4", "1.2.3.4|1.2.3.4|1.2.3.4"},  // letters do not hide it
        {"1.2.3.4abc", "1.2.3.4"},
        {"1.2.3.4::1", "1.2.3.4"},                  // not IPv6, and ::1 is no maximal run
        {"1.2.3.4:5:6", "1.2.3.4"},
        {"1.2.3.4:5.6.7.8", "1.2.3.4|5.6.7.8"},     // two dotted runs in one run
        {"a 1.2.3.4 b ::1 c 5.6.7.8", "1.2.3.4|::1|5.6.7.8"},
        {"::", "::"},
        {"2001:DB8::A", "2001:DB8::A"},             // as it stands, upper case kept
        {"1:2:3:4:5:6:7::", "1:2:3:4:5:6:7::"},     // "::" for one group
        {"1:2:3:4:5:6:7:8::", ""},                  // no room for "::"
        {"1:2:3:4:5:6:7:8:9", ""},
        {"1::2::3", ""},
        {":::1", ""},
        {"fe80::1%eth0", "fe80::1"},                // the zone is not part of the run
        {"1:2:3:4:5:6:1.2.3.4", "1:2:3:4:5:6:1.2.3.4"},
        {"::1.2.3.4:5", "1.2.3.4"},                 // the dotted tail must end the address
        {"0.0.0.0 255.255.255.255", "0.0.0.0|255.255.255.255"},
        {std::string("\0" "1.2.3.4\0\r", 10), "1.2.3.4"},  // any byte around it
        {"ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255", "ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255"},
        {"0ffff::1", ""},                           // five hex digits in a group
        // After a letter, a word's last hex digits and its single colon once became a
        // first group ("6:2001:db8::25"), or hid the address ("addr:" left ":2001:...").
        {"EHLO [IPv6:2001:db8::25]", "2001:db8::25"},
        {"v=spf1 ip6:2001:db8::/32 -all", "2001:db8::"},
        {"src:2001:db8::1", "2001:db8::1"},
        {"addr:2001:db8::1", "2001:db8::1"},
        {"x2001:db8::1", "2001:db8::1"},            // four digits before the colon: read whole
        {"xfe80::1", "fe80::1"},                    // a double colon is no word's end
        {"ip4:192.0.2.1 host:10.0.0.1", "192.0.2.1|10.0.0.1"},
        {"key:abc::1 [IPv6:fe80::1]", "abc::1|fe80::1"},
        {"xab:1:2:3:4:5:6:7", "ab:1:2:3:4:5:6:7"},  // nothing after the word: the whole run
        {"6:2001:db8::25", "6:2001:db8::25"},       // no letter before the run
        {"", ""},
        {".:.:.", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(found_in(c.line), c.found) << c.line;
}

TEST(AddressScanner, ReadsTheValues) {
    std::string_view line = "x 10.0.0.1 [::ffff:1.2.3.4]";
    AddressScanner scanner(line);
    FoundAddress found;
    ASSERT_TRUE(scanner.next(found));
    EXPECT_EQ(found.address, Address::ipv4(0x0a000001));
    EXPECT_EQ(found.begin, 2u);
    EXPECT_EQ(found.end, 10u);
    ASSERT_TRUE(scanner.next(found));
    EXPECT_EQ(found.address, Address::ipv6(make_uint128(0, 0xffff01020304)));
    EXPECT_FALSE(scanner.next(found));
}

}  // namespace
}  // namespace netsift
