// The entry scanner over the texts lists come in: JSON range files, web pages and
// configuration files, and the edges of what a prefix and a range take.
#include "address/entry_scanner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>

#include "address/text.h"

namespace netsift {
namespace {

// Each entry found as "TEXT=FIRST-LAST", joined by "|".
std::string entries_in(std::string_view line) {
    // The found offsets count from the start of this line, with the end exclusive, so the same
    // view must serve both the scanner and the substr below.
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


// The addresses and the entries of a text, each as its text and its range.
std::string finds_in(std::string_view text) {
    // Plain addresses are scanned apart from entries because a cut has to leave both kinds of find
    // unchanged. Each address is followed by a blank, the last one too, which lets the lists of
    // two halves be joined with nothing between them.
    AddressScanner scanner(text);
    FoundAddress found;
    std::string joined;
    while (scanner.next(found)) joined += std::string(text.substr(found.begin, found.end - found.begin)) + ' ';
    // The "; " is written even when nothing is found, since finds_in_parts splits at its first
    // occurrence and relies on it being there.
    return joined + "; " + entries_in(text);
}

std::string finds_in_parts(std::string_view text, std::size_t at) {
    std::string before = finds_in(text.substr(0, at));
    std::string after = finds_in(text.substr(at));
    std::size_t split_before = before.find("; ");
    std::size_t split_after = after.find("; ");
    std::string entries_before = before.substr(split_before + 2);
    std::string entries_after = after.substr(split_after + 2);
    // A "|" stands between entries only, so it is added when both sides have some; otherwise a
    // side without entries would make the strings differ for no reason.
    std::string joiner = entries_before.empty() || entries_after.empty() ? "" : "|";
    return before.substr(0, split_before) + after.substr(0, split_after) + "; " + entries_before + joiner +
           entries_after;
}

// Each case's text stands between two runs of padding far longer than the cut's reach,
// and the cut falls just before the "|", which is dropped.
TEST(EntryCut, RefusesEveryPlaceAnEntryReachesOver) {
    struct Case {
        std::string_view text;
        bool cut;
        const char* fault;
    } cases[] = {
        {"1.2.3|.4", false, "inside an address"},
        {"1.2.3.4|,", true, "after an address and a comma"},
        {"x,|1.2.3.4", true, "before an address after a comma"},
        {"1.2.3.4|/24", false, "before its prefix"},
        {"1.2.3.4/|24", false, "inside its prefix"},
        {"1.2.3.4/24.|h", false, "between a prefix's dot and the word that makes it no prefix"},
        {"1.2.3.4/24.|,", true, "after a prefix and a dot that ends no word"},
        {"1.2.3.4/24,|h", true, "after a prefix's end"},
        {"IPv|6:2001:db8::1", false, "inside the word before an address"},
        {"g|2001:db8::1", false, "between a letter and the address after it"},
        {"1.2.3.4 |- 1.2.3.9", false, "between a range's end and its dash"},
        {"1.2.3.4 -| 1.2.3.9", false, "between a range's dash and its end"},
        {"1.2.3.4 - |1.2.3.9", false, "before a range's end"},
        {"1.2.3.4 |  1.2.3.9", true, "between addresses with no dash"},
        {"1.2.3.4 -|- 1.2.3.9", true, "between two dashes, which make no range"},
        {"x |- 1.2.3.9", true, "a dash after a word"},
        {"1.2.3.4|  ", true, "a blank after an address with none after"},
        {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff|"
         "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
         true, "inside a run of hex digits alone"},
        {"ffff::1ffffffffffffffffffffffffffffff|fffffffffffffffffffffffffffffffffff", false,
         "inside a run of hex digits with a colon in reach"},
        {"fe80::1%|eth0", true, "between a zone's sign and its name, which no entry reads"},
    };
    std::string padding(2 * entry_cut_reach, ',');
    for (const Case& c : cases) {
        // Every case needs its bar. Without one, find gives npos, the two substr calls would each
        // take the whole text, and the position would be wrong.
        std::size_t bar = c.text.find('|');
        std::string text = padding + std::string(c.text.substr(0, bar)) + std::string(c.text.substr(bar + 1)) + padding;
        // With the bar dropped, this is the index of the byte that followed it: a cut at this
        // index puts that byte first in the right part.
        std::size_t at = padding.size() + bar;
        EXPECT_EQ(is_entry_cut(text, at), c.cut) << c.fault << ": " << c.text;
        // The finds are compared only where a cut is allowed. A refused place makes no promise
        // either way, so refusing a harmless one is not an error here. The condition asks the
        // function again instead of using the expected value, so a cut allowed by mistake also
        // shows which finds it changed.
        if (is_entry_cut(text, at)) {
            EXPECT_EQ(finds_in_parts(text, at), finds_in(text)) << c.fault;
        }
    }
}

// Every cut the test allows in texts made of the bytes addresses and entries are made of
// leaves the finds of the whole; and it allows some in each kind of text.
TEST(EntryCut, LeavesWhatTheScannersFind) {
    const std::string_view pieces[] = {"1.2.3.4", "10.0.0.0/8", "/24", "/2", ".", ":", "::", "2001:db8::1",
                                       "::ffff:1.2.3.4", "fe80::1%eth0", " - ", "-", " ", "\t", "a", "f", "g",
                                       "x", "_", "/", ",", "\n", "9", "0", "IPv6:", "255.255.255.255"};
    // A fixed start makes every run produce the same texts, so a failure can be repeated. The
    // multiplication wraps modulo 2^64 as unsigned arithmetic does, and the shift keeps the upper
    // 31 bits because the low bits of such a generator repeat after short periods. The argument
    // must not be zero.
    std::uint64_t state = 7;
    auto random = [&](std::uint64_t below) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return (state >> 33) % below;
    };
    std::size_t cuts = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        std::size_t count = 20 + random(120);
        // Only the first 1 to 26 pieces are drawn from, so the order of the array matters: a small
        // number gives texts dense with addresses and prefixes, a large one mixes in letters,
        // blanks and other separators.
        std::size_t kinds = 1 + random(std::size(pieces));
        for (std::size_t at = 0; at < count; ++at) text += pieces[random(kinds)];
        std::string whole = finds_in(text);
        // Both ends of the text are tried as well, where one of the two sides is empty.
        for (std::size_t at = 0; at <= text.size(); ++at) {
            if (!is_entry_cut(text, at)) continue;
            ++cuts;
            ASSERT_EQ(finds_in_parts(text, at), whole) << "cut at " << at << " of " << text;
        }
    }
    // Without this, a test that refused every place would pass the loop above without comparing
    // anything. The bound asks for more than three cuts a text on average over the 3000 texts.
    EXPECT_GT(cuts, 10000u);
    // Zero bytes form no address, so only the distance to the end limits the last cut. With a
    // reach of R the text has 4R bytes and the cut is expected at 3R - 1, which leaves R + 1 bytes
    // after it.
    std::string zeros(4 * entry_cut_reach, '\0');
    EXPECT_EQ(last_entry_cut(zeros, 0), zeros.size() - entry_cut_reach - 1);
}

}  // namespace
}  // namespace netsift
