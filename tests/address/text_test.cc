// The writers at their edges: where "::" goes, mapped addresses, counts at the carries,
// reverse names.
#include "address/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace netsift {
namespace {

// The first argument holds the four groups on the left, the second the four on the right.
constexpr uint128 v6(std::uint64_t high, std::uint64_t low) { return make_uint128(high, low); }

template <class Writer>
std::string written(Writer write) {
    // Longer than any text written here; the longest is an IPv6 reverse name of 72 characters. The
    // writers return the end of their text, so the string is taken from the two pointers without a
    // closing zero.
    char buffer[128];
    char* end = write(buffer);
    return std::string(buffer, end);
}

// Each value is given as its eight groups, four hex digits each, so the zero runs can be read off
// the constant. The dotted form needs exactly 80 zero bits and then ffff: the last three rows miss
// that by a zero in place of ffff, a 1 before it, or a group set further left, and so stay hex.
TEST(WriteIpv6, FollowsRfc5952) {
    struct Case {
        uint128 value;
        const char* text;
    } cases[] = {
        {0, "::"},
        {1, "::1"},
        {v6(0x0001000000000000, 0), "1::"},
        {~uint128{0}, "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
        {v6(0x20010db800000000, 0x00080800200c417a), "2001:db8::8:800:200c:417a"},
        {v6(0x0001000000000002, 0x0000000000000003), "1:0:0:2::3"},      // the longer run wins
        {v6(0x0001000000000002, 0x0000000000030004), "1::2:0:0:3:4"},  // leftmost of equals
        {v6(0x0001000000020003, 0x0004000500060007), "1:0:2:3:4:5:6:7"},  // one zero group stays 0
        {v6(0x0001000200030004, 0x0005000600070000), "1:2:3:4:5:6:7:0"},
        {v6(0x0000000100020003, 0x0004000500060007), "0:1:2:3:4:5:6:7"},
        {v6(0x0001000200030004, 0x0005000600000000), "1:2:3:4:5:6::"},
        {v6(0x0abc00000000000f, 0x00f00f00f0000000), "abc::f:f0:f00:f000:0"},
        {v6(0, 0x0000ffffc0000201), "::ffff:192.0.2.1"},
        {v6(0, 0x0000ffff00000000), "::ffff:0.0.0.0"},
        {v6(0, 0x0000ffffffffffff), "::ffff:255.255.255.255"},
        {v6(0, 0x00000000c0000201), "::c000:201"},            // IPv4-compatible stays hex
        {v6(0, 0x00000000ffffffff), "::ffff:ffff"},
        {v6(0, 0x0001ffffc0000201), "::1:ffff:c000:201"},     // not mapped
        {v6(0xffff, 0x0000ffffc0000201), "::ffff:0:ffff:c000:201"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(written([&](char* out) { return write_ipv6(out, c.value); }), c.text);
    }
}

// The canonical text the plain way: groups without leading zeros, then the longest run
// of two or more zero groups, the leftmost of equals, folded into "::".
std::string plain_ipv6_text(const unsigned (&groups)[8]) {
    int best_start = -1;
    // Starting at 1 and asking for more than that leaves a single zero group unfolded. The same
    // strict comparison keeps the leftmost of equal runs, as a later run must be longer to replace
    // it. When no run qualifies, best_start stays -1 and nothing is folded.
    int best_length = 1;
    for (int start = 0; start < 8; ++start) {
        int length = 0;
        while (start + length < 8 && groups[start + length] == 0) ++length;
        if (length > best_length) {
            best_start = start;
            best_length = length;
        }
    }
    std::string text;
    char group_text[8];
    for (int i = 0; i < 8; ++i) {
        if (i == best_start) {
            text += "::";
            // Leaves i on the last group of the run, and the loop's own step moves past it. For a
            // run of 2 starting at group 1, i becomes 2 and then 3.
            i += best_length - 1;
            continue;
        }
        // No colon goes before the first group, nor after "::", which already ends in one.
        if (!text.empty() && text.back() != ':') text += ':';
        std::snprintf(group_text, sizeof group_text, "%x", groups[i]);
        text += group_text;
    }
    return text;
}

// Every set of zero groups, the others of each width of digits, as the plain way writes them.
TEST(WriteIpv6, EveryPlaceOfZeroGroups) {
    // Bit i of zeros says whether group i is zero, so the 256 values cover every arrangement, from
    // no zero group to all eight.
    for (unsigned zeros = 0; zeros < 256; ++zeros) {
        for (unsigned other : {0x1u, 0x2au, 0xbcdu, 0xffffu, 0x1000u}) {
            unsigned groups[8];
            uint128 value = 0;
            for (int i = 0; i < 8; ++i) {
                groups[i] = (zeros >> i & 1) != 0 ? 0 : other;
                // Group 0 is shifted furthest and ends up in the top 16 bits, matching the
                // left-to-right order of the text.
                value = value << 16 | groups[i];
            }
            // This happens when the other groups are ffff, groups 0 to 4 are zero and group 5 is
            // not. The plain writer knows no dotted form, so there is nothing to compare with.
            if (value >> 32 == 0xffff) continue;  // IPv4-mapped, dotted
            EXPECT_EQ(written([&](char* out) { return write_ipv6(out, value); }), plain_ipv6_text(groups));
        }
    }
}

TEST(WriteAddress, NetworkAndRange) {
    EXPECT_EQ(written([](char* out) { return write_address(out, Address::ipv4(0)); }), "0.0.0.0");
    EXPECT_EQ(written([](char* out) { return write_address(out, Address::ipv4(0xc0a80a4d)); }), "192.168.10.77");
    EXPECT_EQ(written([](char* out) { return write_address(out, Address::ipv4(0xffffffff)); }), "255.255.255.255");
    EXPECT_EQ(written([](char* out) { return write_network(out, {Address::ipv4(0x0a0000ff), 24}); }), "10.0.0.0/24");
    EXPECT_EQ(written([](char* out) { return write_network(out, {Address::ipv4(5), 0}); }), "0.0.0.0/0");
    EXPECT_EQ(written([](char* out) { return write_network(out, {Address::ipv6(~uint128{0}), 128}); }),
              "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff/128");
    EXPECT_EQ(written([](char* out) { return write_network(out, {Address::ipv6(v6(0x20010db8ffff0000, 9)), 32}); }),
              "2001:db8::/32");
    EXPECT_EQ(written([](char* out) { return write_range(out, {Family::ipv4, 1, 0x0a000009}); }),
              "0.0.0.1-10.0.0.9");
    EXPECT_EQ(written([](char* out) { return write_range(out, {Family::ipv6, 0, ~uint128{0}}); }),
              "::-ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff");
}

// A count is two parts, the first worth 2^128 for each unit, so {2, 1} stands for 2 * 2^128 + 1.
// The powers of ten check that zeros inside the number are written in full: 10^19 times 10^19 must
// come out as a 1 with 38 zeros. The last row is the highest count the two parts can hold, 2^192 -
// 1, with 58 digits.
TEST(WriteCount, FullDecimalOfAnyCount) {
    struct Case {
        AddressCount count;
        const char* text;
    } cases[] = {
        {{0, 0}, "0"},
        {{0, 1}, "1"},
        {{0, 10}, "10"},
        {{0, 999}, "999"},    // the last number of the short path
        {{0, 1000}, "1000"},
        {{0, uint128{1} << 32}, "4294967296"},
        {{0, ~std::uint64_t{0}}, "18446744073709551615"},
        {{0, uint128{1} << 64}, "18446744073709551616"},  // the first in 128-bit arithmetic
        {{0, 10'000'000'000'000'000'000u}, "10000000000000000000"},  // one 19-digit chunk carried
        {{0, uint128{10'000'000'000'000'000'000u} * 10'000'000'000'000'000'000u},
         "100000000000000000000000000000000000000"},
        {{0, ~uint128{0}}, "340282366920938463463374607431768211455"},
        {{1, 0}, "340282366920938463463374607431768211456"},
        {{2, 1}, "680564733841876926926749214863536422913"},  // a plan of several whole spaces
        {{~std::uint64_t{0}, ~uint128{0}}, "6277101735386680763835789423207666416102355444464034512895"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(written([&](char* out) { return write_count(out, c.count); }), c.text);
    }
}

// The parts come out last first: the four bytes in decimal for IPv4, the 32 hex digits one by one
// for IPv6. Zeros are kept, as each digit is a label of its own, so the name for 2001:db8::1
// starts with the final 1 and ends in 8.b.d.0.1.0.0.2 before the suffix.
TEST(WriteReversePointer, NamesUnderInAddrAndIp6Arpa) {
    EXPECT_EQ(written([](char* out) { return write_reverse_pointer(out, Address::ipv4(0xc0a80a4d)); }),
              "77.10.168.192.in-addr.arpa");
    EXPECT_EQ(written([](char* out) { return write_reverse_pointer(out, Address::ipv4(0)); }),
              "0.0.0.0.in-addr.arpa");
    EXPECT_EQ(written([](char* out) { return write_reverse_pointer(out, Address::ipv6(v6(0x20010db800000000, 1))); }),
              "1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa");
    std::string longest =
        written([](char* out) { return write_reverse_pointer(out, Address::ipv6(~uint128{0})); });
    // An IPv6 name has 32 digits with a dot each and then "ip6.arpa", 72 characters for every
    // address, more than an IPv4 name can reach. Callers size their buffers by this constant, so
    // it must not be smaller.
    EXPECT_LE(longest.size(), reverse_pointer_capacity);
    EXPECT_EQ(longest.substr(0, 4), "f.f.");
}

}  // namespace
}  // namespace netsift
