// The readers: accepted texts with their values, refused texts with their messages,
// and every written address reading back as itself.
#include "address/reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "address/text.h"

namespace netsift {
namespace {

// Checks the text readers of addresses, networks and ranges from three sides. Tables of accepted
// texts pin the value each must give, a table of refused texts pins the message, and random values
// are written out and read back. The accepting loops hand a text to a reader with a fresh
// ReadProblem, whose text is printed only when the check fails. The bare IPv4 and IPv6 readers are
// also called without a problem, and both forms must agree. The tests share no state, so they can
// run in any order.
constexpr uint128 v6(std::uint64_t high, std::uint64_t low) { return make_uint128(high, low); }

TEST(ReadIpv4, AcceptsFourGroupsOf0To255) {
    struct Case {
        const char* text;
        std::uint32_t value;
    } cases[] = {
        {"0.0.0.0", 0},
        {"255.255.255.255", 0xffffffffu},
        {"192.168.10.77", 0xc0a80a4du},
        {"1.20.199.250", 0x0114c7fau},
        {"100.0.9.0", 0x64000900u},  // a zero group is not a leading zero
    };
    for (const Case& c : cases) {
        // Starts at 1, which is the expected value of no row, so a reader that returned true
        // without storing a result would fail the comparison below, even for 0.0.0.0.
        std::uint32_t value = 1;
        ReadProblem problem;
        EXPECT_TRUE(read_ipv4(c.text, value, problem)) << c.text << ": " << problem.text();
        EXPECT_EQ(value, c.value) << c.text;
        std::uint32_t quiet = 1;
        // The overload without a problem has to give the same answer as the full one. The value is
        // tested only after acceptance, since && stops at a refusal.
        EXPECT_TRUE(read_ipv4(c.text, quiet) && quiet == c.value) << "quiet reader: " << c.text;
    }
}

TEST(ReadIpv6, AcceptsTheTextFormsOfRfc4291) {
    struct Case {
        const char* text;
        uint128 value;
    } cases[] = {
        {"::", 0},
        {"::1", 1},
        {"1::", v6(0x0001000000000000, 0)},
        {"1:2:3:4:5:6:7:8", v6(0x0001000200030004, 0x0005000600070008)},
        {"FFFF:ffff:FfFf:ffff:ffff:ffff:ffff:ffff", ~uint128{0}},  // either case
        {"2001:DB8:0:0:8:800:200C:417A", v6(0x20010db800000000, 0x00080800200c417a)},
        {"0001:0002:0003:0004:0005:0006:0007:0008", v6(0x0001000200030004, 0x0005000600070008)},
        {"1:2:3:4:5:6:7::", v6(0x0001000200030004, 0x0005000600070000)},  // :: for one group
        {"::1:2:3:4:5:6:7", v6(0x0000000100020003, 0x0004000500060007)},
        {"1:2::7:8", v6(0x0001000200000000, 0x0000000000070008)},
        {"::ffff:192.0.2.1", v6(0, 0x0000ffffc0000201)},
        {"::13.1.68.3", v6(0, 0x000000000d014403)},
        {"1:2:3:4:5:6:1.2.3.4", v6(0x0001000200030004, 0x0005000601020304)},
        {"1:2:3:4:5::1.2.3.4", v6(0x0001000200030004, 0x0005000001020304)},
        {"ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255", ~uint128{0}},  // the longest form, 45
    };
    for (const Case& c : cases) {
        // As with IPv4, the starting value is in no row of the table, so a result that was never
        // stored shows up.
        uint128 value = 7;
        ReadProblem problem;
        EXPECT_TRUE(read_ipv6(c.text, value, problem)) << c.text << ": " << problem.text();
        EXPECT_TRUE(value == c.value) << c.text;
        uint128 quiet = 7;
        EXPECT_TRUE(read_ipv6(c.text, quiet) && quiet == c.value) << "quiet reader: " << c.text;
    }
}

TEST(ReadNetwork, AcceptsEachFormAndKeepsHostBits) {
    struct Case {
        const char* text;
        Network network;
    } cases[] = {
        {"10.0.0.1/24", {Address::ipv4(0x0a000001), 24}},
        {"10.0.0.1/255.255.255.0", {Address::ipv4(0x0a000001), 24}},
        {"10.0.0.1 255.255.255.0", {Address::ipv4(0x0a000001), 24}},
        {"10.0.0.1 /24", {Address::ipv4(0x0a000001), 24}},
        {"10.0.0.1\t\t/24", {Address::ipv4(0x0a000001), 24}},
        {" \t10.0.0.1/24\r", {Address::ipv4(0x0a000001), 24}},
        {"10.0.0.1", {Address::ipv4(0x0a000001), 32}},
        {"0.0.0.0/0", {Address::ipv4(0), 0}},
        {"1.2.3.4/0.0.0.0", {Address::ipv4(0x01020304), 0}},
        {"1.2.3.4/255.255.255.255", {Address::ipv4(0x01020304), 32}},
        {"1.2.3.4/32", {Address::ipv4(0x01020304), 32}},
        {"::1", {Address::ipv6(1), 128}},
        {"::/0", {Address::ipv6(0), 0}},
        {"2001:db8::1/64", {Address::ipv6(v6(0x20010db800000000, 1)), 64}},
        {"2001:db8::1 /128", {Address::ipv6(v6(0x20010db800000000, 1)), 128}},
        // A prefix length once refused a leading zero, which only an octet must.
        {"10.0.0.1/08", {Address::ipv4(0x0a000001), 8}},
        {"10.0.0.1/00", {Address::ipv4(0x0a000001), 0}},
        {"10.0.0.1 /032", {Address::ipv4(0x0a000001), 32}},
        {"::1/0128", {Address::ipv6(1), 128}},
        {"::1/000000000000000000064", {Address::ipv6(1), 64}},
    };
    for (const Case& c : cases) {
        Network network;
        ReadProblem problem;
        EXPECT_TRUE(read_network(c.text, network, problem)) << c.text << ": " << problem.text();
        EXPECT_TRUE(network == c.network) << c.text;
    }
}

TEST(ReadEntry, ReadsNetworksWholeAndRanges) {
    struct Case {
        const char* text;
        AddressRange range;
    } cases[] = {
        {"10.0.0.77/24", {Family::ipv4, 0x0a000000, 0x0a0000ff}},  // host bits ignored
        {"10.0.0.77", {Family::ipv4, 0x0a00004d, 0x0a00004d}},
        {"0.0.0.0/0", {Family::ipv4, 0, 0xffffffff}},
        {"10.0.0.1-10.0.0.9", {Family::ipv4, 0x0a000001, 0x0a000009}},
        {"10.0.0.1 - 10.0.0.1", {Family::ipv4, 0x0a000001, 0x0a000001}},
        {"::-ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", {Family::ipv6, 0, ~uint128{0}}},
        {"2001:db8::/32", {Family::ipv6, v6(0x20010db800000000, 0), v6(0x20010db8ffffffff, ~0ull)}},
    };
    for (const Case& c : cases) {
        AddressRange range;
        ReadProblem problem;
        EXPECT_TRUE(read_entry(c.text, range, problem)) << c.text << ": " << problem.text();
        EXPECT_TRUE(range == c.range) << c.text;
    }
}

// The fast form of a list line takes only what the full entry reader takes, as it takes it;
// anything else it leaves to that reader.
TEST(ReadPlainIpv4Entry, TakesItsFormAsTheEntryReaderDoes) {
    struct Case {
        const char* text;
        bool taken;
    } cases[] = {
        {"10.0.0.77", true}, {"10.0.0.77/24", true}, {"0.0.0.0/0", true}, {"255.255.255.255/32", true},
        {"10.0.0.77/08", true},  // a prefix's leading zero is only a zero
        {"10.0.0.77/33", false}, {"10.0.0.77/", false},  {"10.0.0.77/008", false}, {"10.0.0.77/8 ", false},
        {" 10.0.0.77", false},   {"010.0.0.77/8", false}, {"10.0.0.77/+8", false}, {"10.0.0.1-10.0.0.9", false},
        {"::1/128", false},      {"10.0.0.77/255.0.0.0", false},
    };
    for (const Case& c : cases) {
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        EXPECT_EQ(read_plain_ipv4_entry(c.text, first, last), c.taken) << c.text;
        // A text that was not taken has no result to compare, so nothing is asked of first and
        // last in that case.
        if (!c.taken) continue;
        AddressRange range;
        ReadProblem problem;
        // ASSERT rather than EXPECT, because a refusal here would leave no range worth comparing.
        // It ends the whole test, so the later rows are not tried.
        ASSERT_TRUE(read_entry(c.text, range, problem)) << c.text;
        EXPECT_TRUE(range == (AddressRange{Family::ipv4, first, last})) << c.text;
    }
}

// Picks the function a refused text goes to, since the same text can be refused in different
// words: 10 is "not an address" to the network reader, but has "1 group" to the IPv4 reader.
enum class Reader { ipv4, ipv6, network, entry };

// Where a text is wrong in two ways, the expected message also fixes which check wins.
// 1::3:4:5:6:7:8:9:a has nine groups as well as a ::, and the count is reported; with one group
// fewer, the complaint is that :: has no room.
TEST(Readers, RefuseWithAMessageNamingThePart) {
    struct Case {
        Reader reader;
        // A std::string and not a C string, because one row holds a NUL byte as its eighth
        // character. A plain pointer would end there and turn the row into the valid 1.2.3.4.
        std::string text;
        // Compared as a whole, so a change of wording in a reader needs the same change here.
        // Quoted input is part of it, with unprintable bytes escaped before the cut: of thirty
        // \x01 bytes, ten escapes of four characters remain, then the dots.
        const char* message;
    } cases[] = {
        {Reader::network, "", "empty input"},
        {Reader::network, "  \t", "empty input"},
        {Reader::network, "hello", "not an address"},
        {Reader::network, "10", "not an address"},
        {Reader::ipv4, "10", "1 group, an IPv4 address has 4"},
        {Reader::network, "300.1.1.1/8", "300 is above 255"},
        {Reader::network, "1.2.3.256", "256 is above 255"},
        {Reader::network, "1.2.3.1000", "1000 is above 255"},
        {Reader::network, "010.1.1.1", "leading zero in 010"},
        {Reader::network, "1.2.3.00", "leading zero in 00"},
        {Reader::network, "1..3.4", "empty group"},
        {Reader::network, ".1.2.3", "empty group"},
        {Reader::network, "1.2.3", "3 groups, an IPv4 address has 4"},
        {Reader::network, "1.2.3.4.5", "5 groups, an IPv4 address has 4"},
        {Reader::network, "1.2.3.4.", "5 groups, an IPv4 address has 4"},
        {Reader::network, "1.2.3.x", "unexpected character 'x'"},
        {Reader::network, "-1.2.3.4", "unexpected character '-'"},
        {Reader::network, "+1.2.3.4", "unexpected character '+'"},
        {Reader::network, "1.2.3.4 x", "x is neither a mask nor a /prefix"},
        {Reader::network, "1.2.3\xc3\xa9.4", "unexpected character '\\xc3'"},
        {Reader::network, std::string("1.2.3.4\0", 8), "unexpected character '\\x00'"},
        {Reader::network, "1.2.3.4\n", "unexpected character '\\x0a'"},
        {Reader::network, "fe80::1%eth0", "a zone (%eth0) is not accepted"},
        {Reader::network, "fe80::1%eth0/64", "a zone (%eth0) is not accepted"},
        {Reader::network, "1::2::3", "more than one ::"},
        {Reader::network, "1:::2", "three colons in a row"},
        {Reader::network, ":::", "three colons in a row"},
        {Reader::network, ":1::2", "starts with a single :"},
        {Reader::network, "1::2:", "ends with a single :"},
        {Reader::network, "12345::", "group 12345 has more than 4 hex digits"},
        {Reader::network, "::00000", "group 00000 has more than 4 hex digits"},
        {Reader::network, "::g", "unexpected character 'g'"},
        {Reader::network, "[::1]", "unexpected character '['"},
        {Reader::network, "1:2:3:4:5:6:7", "7 groups, an IPv6 address has 8"},
        {Reader::network, "1:2:3:4:5:6:7:8:9", "9 groups, an IPv6 address has 8"},
        {Reader::network, "1::3:4:5:6:7:8:9:a", "9 groups, an IPv6 address has 8"},
        {Reader::network, "1::3:4:5:6:7:8:9", "8 groups leave no room for ::"},
        {Reader::network, "1:2:3:4:5:6:7:8::", "8 groups leave no room for ::"},  // a gap after 8 groups
        {Reader::network, "::1:2:3:4:5:6:7:8", "8 groups leave no room for ::"},
        {Reader::network, "1:2:3:4:5:6::1.2.3.4", "6 groups and a dotted tail leave no room for ::"},
        {Reader::network, "1:2:3:4:5:1.2.3.4", "5 groups and a dotted tail, an IPv6 address has 6 and the tail"},
        {Reader::network, "5.6.7.8::", "dotted part 5.6.7.8 is not at the end"},
        {Reader::network, "::5.6.7.8:9", "dotted part 5.6.7.8 is not at the end"},
        {Reader::network, "::1.2.3", "3 groups, an IPv4 address has 4"},
        {Reader::network, "::1.2.3.256", "256 is above 255"},
        {Reader::network, "::01.2.3.4", "leading zero in 01"},
        {Reader::network, "10.0.0.0/33", "prefix length 33 is above 32"},
        {Reader::network, "10.0.0.0/99999999999", "prefix length 99999999999 is above 32"},
        {Reader::network, "::/129", "prefix length 129 is above 128"},
        {Reader::network, "10.0.0.0/033", "prefix length 033 is above 32"},
        {Reader::network, "::/000129", "prefix length 000129 is above 128"},
        {Reader::network, "010.0.0.0/8", "leading zero in 010"},
        {Reader::network, "10.0.0.0/+8", "unexpected character '+'"},
        {Reader::network, "10.0.0.0/-8", "unexpected character '-'"},
        {Reader::network, "10.0.0.0/", "empty prefix length"},
        {Reader::network, "10.0.0.0/ 8", "unexpected character ' '"},
        {Reader::network, "10.0.0.0/8/8", "more than one /"},
        {Reader::network, "/8", "no address before /"},
        {Reader::network, "10.0.0.0/255.0.255.0", "255.0.255.0 is not a contiguous mask"},
        {Reader::network, "10.0.0.0 0.0.0.255", "0.0.0.255 is not a contiguous mask"},
        {Reader::network, "10.0.0.0/255.0.0", "3 groups, an IPv4 address has 4"},
        {Reader::network, "::1/255.255.255.0", "an IPv6 network takes a prefix length, not a mask"},
        {Reader::network, "::1 255.255.255.0", "an IPv6 network takes a prefix length, not a mask"},
        {Reader::network, "10.0.0.0 255.0.0.0 x", "unexpected x at the end"},
        {Reader::network, "10.0.0.1-10.0.0.9", "unexpected character '-'"},
        {Reader::entry, "10.0.0.9-10.0.0.1", "first address is above the last"},
        {Reader::entry, "10.0.0.1-::1", "range of two families"},
        {Reader::entry, "-10.0.0.1", "no address before -"},
        {Reader::entry, "10.0.0.1 - ", "no address after -"},
        {Reader::entry, "10.0.0.1-10.0.0.2-10.0.0.3", "unexpected character '-'"},
        {Reader::entry, "10.0.0.0/8-10.0.0.9", "unexpected character '/'"},
        {Reader::entry, "10.0.0.0/33", "prefix length 33 is above 32"},
        {Reader::ipv4, "1.2.3.4 ", "unexpected character ' '"},  // the bare readers do not trim
        {Reader::ipv6, "1.2.3.4", "0 groups and a dotted tail, an IPv6 address has 6 and the tail"},
        {Reader::ipv6, ":", "starts with a single :"},
        // A quoted part too long for the message is cut.
        {Reader::network, "1." + std::string(60, '1') + ".1.1",
         "1111111111111111111111111111111111111111... is above 255"},
        {Reader::network, "::1%" + std::string(30, '\x01'),
         "a zone (%\\x01\\x01\\x01\\x01\\x01\\x01\\x01\\x01\\x01\\x01...) is not accepted"},
    };
    for (const Case& c : cases) {
        // Made anew for each row, so a message left by the row before cannot pass for this one's.
        ReadProblem problem;
        // Starts as true so that a row whose reader matched no case below would fail the check
        // after the switch instead of passing untested.
        bool accepted = true;
        switch (c.reader) {
            case Reader::ipv4: {
                std::uint32_t value;
                accepted = read_ipv4(c.text, value, problem);
                // The quiet overload gives no message, so only its refusal can be checked.
                EXPECT_FALSE(read_ipv4(c.text, value)) << "quiet reader: " << c.text;
                break;
            }
            case Reader::ipv6: {
                uint128 value;
                accepted = read_ipv6(c.text, value, problem);
                EXPECT_FALSE(read_ipv6(c.text, value)) << "quiet reader: " << c.text;
                break;
            }
            case Reader::network: {
                Network network;
                accepted = read_network(c.text, network, problem);
                break;
            }
            case Reader::entry: {
                AddressRange range;
                accepted = read_entry(c.text, range, problem);
                break;
            }
        }
        EXPECT_FALSE(accepted) << c.text;
        EXPECT_EQ(problem.text(), c.message) << c.text;
    }
}

// The capacity is 160 characters: the x and 159 of the 500 letters. The cut falls inside a piece
// and adds no dots, unlike the shortening of quoted input.
TEST(ReadProblem, CutsAtItsCapacity) {
    ReadProblem problem;
    std::string long_piece(500, 'a');
    problem.say({"x", long_piece});
    EXPECT_EQ(problem.text(), "x" + std::string(159, 'a'));
    // A second call replaces the text and does not append to it, even after the first one filled
    // the buffer. The round-trip test below also passes one problem to several reads.
    problem.say({"short"});
    EXPECT_EQ(problem.text(), "short");
}

// Whatever is written reads back as the same value, over random values with runs of
// zero groups made likely, so every place of "::" is met.
TEST(ReadersAndWriters, WrittenTextReadsBackAsItself) {
    // The fixed seed gives the same values in each run, so a failure can be repeated.
    std::mt19937_64 random(20240917);
    for (int round = 0; round < 200000; ++round) {
        uint128 value = make_uint128(random(), random());
        std::uint64_t zeros = random();
        for (int group = 0; group < 8; ++group) {
            // Only the low eight bits of zeros count, one for each group, with group 0 the lowest
            // 16 bits. The shift binds tighter than the &, so this tests a single bit. If zeros
            // ends in 00000110, groups 1 and 2 are cleared, which are bits 16 to 47.
            if (zeros >> group & 1) value &= ~(uint128{0xffff} << (16 * group));
        }
        // Every seventh round is forced into the ::ffff:a.b.c.d range, which random bits would
        // almost never hit. The low 32 bits are kept, with any groups cleared above.
        if (round % 7 == 0) value = make_uint128(0, 0xffff00000000 | (value & 0xffffffff));
        char text[address_text_capacity];
        char* end = write_ipv6(text, value);
        uint128 back = 0;
        ReadProblem problem;
        // The length comes from the returned end, so the test does not depend on a terminating
        // NUL. The view points into text, which the IPv4 half overwrites, so it has to be used
        // before that and made again afterwards.
        std::string_view written(text, static_cast<std::size_t>(end - text));
        // ASSERT stops at the first value that fails; otherwise one fault could print a report for
        // each of the 200000 rounds.
        ASSERT_TRUE(read_ipv6(written, back, problem)) << written << ": " << problem.text();
        ASSERT_TRUE(back == value) << written;

        std::uint32_t ipv4 = static_cast<std::uint32_t>(random());
        if (round % 5 == 0) ipv4 &= 0xff00ff00u;
        end = write_ipv4(text, ipv4);
        written = std::string_view(text, static_cast<std::size_t>(end - text));
        std::uint32_t ipv4_back = 0;
        ASSERT_TRUE(read_ipv4(written, ipv4_back, problem)) << written << ": " << problem.text();
        ASSERT_EQ(ipv4_back, ipv4) << written;
    }
}

}  // namespace
}  // namespace netsift
