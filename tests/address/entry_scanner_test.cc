// The entry scanner over the texts lists come in: JSON range files, web pages and
// configuration files, and the edges of what a prefix and a range take.
#include "address/entry_scanner.h"

#include <gtest/gtest.h>

#include <string>

#include "address/text.h"

namespace netsift {
namespace {

// Each entry found as "TEXT=FIRST-LAST", joined by "|".
std::string entries_in(std::string_view line) {
    EntryScanner scanner(line);
    FoundEntry found;
    std::string joined;
    while (scanner.next(found)) {
        if (!joined.empty()) joined += '|';
        joined += line.substr(found.begin, found.end - found.begin);
        char text[range_text_capacity];
        joined += '=';
        joined.append(text, write_range(text, found.range));
    }
    return joined;
}

TEST(EntryScanner, FindsTheEntriesOfEachKindOfText) {
    struct Case {
        std::string_view line;
        std::string_view entries;
        const char* fault;
    } cases[] = {
        // JSON range files of the clouds
        {R"(      "ip_prefix": "3.5.140.0/22",)", "3.5.140.0/22=3.5.140.0-3.5.143.255", "a JSON string"},
        {R"(      "ipv6_prefix": "2600:1f14::/35",)", "2600:1f14::/35=2600:1f14::-2600:1f14:1fff:ffff:ffff:ffff:ffff:ffff",
         "an IPv6 prefix"},
        {R"({"prefixes": ["10.0.0.0/8","2001:db8::/32"]})",
         "10.0.0.0/8=10.0.0.0-10.255.255.255|2001:db8::/32=2001:db8::-2001:db8:ffff:ffff:ffff:ffff:ffff:ffff",
         "two in an array"},
        {R"("syncToken": "1700000000", "createDate": "2024-01-02-03-04-05",)", "", "no address at all"},
        // web pages
        {"<tr><td>192.0.2.0/24</td><td>198.51.100.7</td></tr>",
         "192.0.2.0/24=192.0.2.0-192.0.2.255|198.51.100.7=198.51.100.7-198.51.100.7", "HTML cells"},
        {"<li>[2600:1f14::/35]</li>", "2600:1f14::/35=2600:1f14::-2600:1f14:1fff:ffff:ffff:ffff:ffff:ffff",
         "in brackets"},
        {R"(<a href="http://10.0.0.1/24hours/">x</a>)", "10.0.0.1=10.0.0.1-10.0.0.1", "a path is no prefix"},
        {"http://10.0.0.1/1/status", "10.0.0.1=10.0.0.1-10.0.0.1", "nor is a path of digits"},
        {"see 10.0.0.0/8.", "10.0.0.0/8=10.0.0.0-10.255.255.255", "a full stop after the prefix"},
        {"10.0.0.0/8.5", "10.0.0.0=10.0.0.0-10.0.0.0", "a dot and a digit after it"},
        // configuration files
        {"    allow 10.0.0.0/8;  deny all;", "10.0.0.0/8=10.0.0.0-10.255.255.255", "nginx"},
        {"  address 10.1.2.3/24", "10.1.2.3/24=10.1.2.0-10.1.2.255", "host bits ignored"},
        {"ip route 10.0.0.0 255.0.0.0 10.1.1.1",
         "10.0.0.0=10.0.0.0-10.0.0.0|255.0.0.0=255.0.0.0-255.0.0.0|10.1.1.1=10.1.1.1-10.1.1.1",
         "a mask after a blank is an address"},
        {"range 10.0.0.1-10.0.0.9 pool", "10.0.0.1-10.0.0.9=10.0.0.1-10.0.0.9", "a range"},
        {"range 10.0.0.1 - 10.0.0.9", "10.0.0.1 - 10.0.0.9=10.0.0.1-10.0.0.9", "blanks around the dash"},
        {"2001:db8::1-2001:db8::5", "2001:db8::1-2001:db8::5=2001:db8::1-2001:db8::5", "an IPv6 range"},
        {"10.0.0.0/24-10.0.5.0/24", "10.0.0.0/24-10.0.5.0/24=10.0.0.0-10.0.5.255", "a range of two networks"},
        // what a dash does not join
        {"10.0.0.9-10.0.0.1", "10.0.0.9=10.0.0.9-10.0.0.9|10.0.0.1=10.0.0.1-10.0.0.1", "a last below the first"},
        {"10.0.0.1-2001:db8::1", "10.0.0.1=10.0.0.1-10.0.0.1|2001:db8::1=2001:db8::1-2001:db8::1",
         "two families"},
        {"10.0.0.0/24-10.0.5.9", "10.0.0.0/24=10.0.0.0-10.0.0.255|10.0.5.9=10.0.5.9-10.0.5.9",
         "a network and an address"},
        {"10.0.0.1 - - [24/Dec/2026:10:00:01 +0000]", "10.0.0.1=10.0.0.1-10.0.0.1", "a web server's log"},
        {"10.0.0.1-x10.0.0.9", "10.0.0.1=10.0.0.1-10.0.0.1|10.0.0.9=10.0.0.9-10.0.0.9",
         "a word between the dash and the address"},
        {"1.2.3.4-1.2.3.5-1.2.3.6", "1.2.3.4-1.2.3.5=1.2.3.4-1.2.3.5|1.2.3.6=1.2.3.6-1.2.3.6", "a range once"},
        // the prefix's edges
        {"0.0.0.0/0 ::/0", "0.0.0.0/0=0.0.0.0-255.255.255.255|::/0=::-ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
         "/0"},
        {"10.0.0.1/32 10.0.0.1/33", "10.0.0.1/32=10.0.0.1-10.0.0.1|10.0.0.1=10.0.0.1-10.0.0.1", "/32 and past it"},
        {"::1/128 ::1/129", "::1/128=::1-::1|::1=::1-::1", "/128 and past it"},
        {"10.0.0.0/008", "10.0.0.0/008=10.0.0.0-10.255.255.255", "leading zeros"},
        {"10.0.0.0/0008", "10.0.0.0=10.0.0.0-10.0.0.0", "four digits"},
        {"10.0.0.0/", "10.0.0.0=10.0.0.0-10.0.0.0", "a slash alone"},
    };
    for (const Case& c : cases) EXPECT_EQ(entries_in(c.line), c.entries) << c.fault;
}

}  // namespace
}  // namespace netsift
