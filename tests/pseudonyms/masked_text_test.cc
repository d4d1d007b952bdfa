// The rewriting of text: what is replaced, by what text, and what stays byte for byte.
#include "pseudonyms/masked_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "address/reader.h"
#include "address/text.h"

namespace netsift {
namespace {

// Runs text through write_masked_text and compares the whole output, so the bytes between
// addresses are checked as strictly as the addresses. The tests of rewriting go through masked(),
// which makes a new AddressMask and sink for each call, so no case depends on an earlier one. The
// rule comes from truncation() or is written out with this key, and a RangeSet may narrow which
// addresses it touches. The last test leaves text aside and checks the default lengths that
// kept_length gives.
constexpr PseudonymKey sample_key = {21,  34,  23,  141, 51,  164, 207, 128, 19,  10, 91, 22, 73, 144, 125, 16,
                                     216, 152, 143, 131, 121, 121, 101, 39,  98,  87, 76, 45, 42, 132, 34,  2};

// Takes output in two ways: write appends finished bytes, while reserve lends a buffer to be
// filled in place and commit appends what was filled, up to the end pointer.
struct StringSink {
    std::string text;
    char room[256];

    void write(std::string_view bytes) { text += bytes; }
    // The size asked is ignored, so no reservation may need more than the 256 bytes of room. The
    // same buffer is lent each time, so one text must be committed before the next is reserved.
    char* reserve(std::size_t) { return room; }
    void commit(char* end) { text.append(room, end); }
};

// Returns the rewritten text and, if pairs is given, adds one "original replacement" line to it
// for each address replaced.
std::string masked(std::string_view text, const MaskRule& rule, std::vector<std::string>* pairs = nullptr) {
    AddressMask mask(rule);
    StringSink out;
    write_masked_text(text, mask, out, [&](const Replacement& replaced) {
        if (pairs == nullptr) return;
        char line[2 * address_text_capacity];
        char* end = write_address(line, replaced.original);
        *end++ = ' ';
        end = write_address(end, replaced.replacement);
        // The string is made from the two pointers, so the text in line needs no NUL at its end.
        pairs->emplace_back(line, end);
    });
    return out.text;
}

// The empty third member means no key and the null fourth no set of chosen addresses, so each
// address found is cut to its family's length.
MaskRule truncation(int ipv4_length = 24, int ipv6_length = 48) { return {ipv4_length, ipv6_length, {}, nullptr}; }

TEST(MaskedText, TruncatesEachAddressInItsOwnFamilysText) {
    struct Case {
        const char* text;
        const char* masked;
    } cases[] = {
        {"", ""},
        {"no address here: 12:34:56 1.2.3", "no address here: 12:34:56 1.2.3"},
        {"203.0.113.77", "203.0.113.0"},
        {"from=203.0.113.77, to 198.51.100.200:443.", "from=203.0.113.0, to 198.51.100.0:443."},
        {"[2001:db8:aaaa:bbbb::1]:443", "[2001:db8:aaaa::]:443"},
        // RFC 5952 text in place of any other form of the address.
        {"2001:0DB8:AAAA:BBBB:0000:0000:0000:0001", "2001:db8:aaaa::"},
        {"x1.2.3.4y ip6:2001:db8:1:2::5 EHLO [IPv6:2001:db8:3:4::25]", "x1.2.3.0y ip6:2001:db8:1:: EHLO [IPv6:2001:db8:3::]"},
        {"GET http://198.51.100.7:8080/a?ip=10.1.2.3 HTTP/1.1", "GET http://198.51.100.0:8080/a?ip=10.1.2.0 HTTP/1.1"},
        // Not addresses: left as they stand.
        {"1.2.3.4.5 010.1.2.3 00:11:22:33:44:55 256.1.1.1", "1.2.3.4.5 010.1.2.3 00:11:22:33:44:55 256.1.1.1"},
        // Every other byte stays: carriage returns, tabs, lines and their ends.
        {"a\t10.0.0.9\r\nb 10.0.1.9\n", "a\t10.0.0.0\r\nb 10.0.1.0\n"},
        {"10.0.0.9", "10.0.0.0"},  // no line feed at the end
        // An IPv4 address in IPv6 form is masked as IPv4, its form kept when dotted.
        {"::ffff:192.0.2.77", "::ffff:192.0.2.0"},
        {"::FFFF:192.0.2.77", "::FFFF:192.0.2.0"},
        {"0:0:0:0:0:ffff:192.0.2.77", "0:0:0:0:0:ffff:192.0.2.0"},
        {"::ffff:c000:24d", "::ffff:192.0.2.0"},            // mapped in hex: RFC 5952 writes it dotted
        {"64:ff9b::192.0.2.77 ::192.0.2.77 ::ffff:0:192.0.2.77", "64:ff9b::192.0.2.0 ::192.0.2.0 ::ffff:0:192.0.2.0"},
        // Any other dotted tail belongs to an IPv6 address, truncated as IPv6.
        {"2001:db8:1:2::192.0.2.77", "2001:db8:1::"},
        {"64:ff9b::c000:24d", "64:ff9b::"},                 // NAT64 in hex: an IPv6 address
    };
    for (const Case& c : cases) {
        EXPECT_EQ(masked(c.text, truncation()), c.masked) << c.text;
    }
    // The bytes after a NUL too.
    std::string with_nul("a 10.0.0.9\0b 10.0.1.9", 21);
    // The length 21 is 10 bytes, the NUL and 10 more. It must be given, since a string made from
    // the bare literal would end at the NUL and the second address would never be tested.
    EXPECT_EQ(masked(with_nul, truncation()), std::string("a 10.0.0.0\0b 10.0.1.0", 21));
}

TEST(MaskedText, KeepsTheLengthsAsked) {
    struct Case {
        int ipv4_length;
        int ipv6_length;
        const char* text;
        const char* masked;
    } cases[] = {
        {32, 128, "203.0.113.77 2001:DB8::1", "203.0.113.77 2001:db8::1"},  // rewritten, as canonical text
        {0, 0, "203.0.113.77 2001:db8::1 ::ffff:1.2.3.4", "0.0.0.0 :: ::ffff:0.0.0.0"},
        {31, 127, "203.0.113.77 2001:db8::3", "203.0.113.76 2001:db8::2"},
        {16, 64, "203.0.113.77 2001:db8:1:2:3:4:5:6", "203.0.0.0 2001:db8:1:2::"},
        {8, 96, "::ffff:203.0.113.77 ::ffff:cb00:714d", "::ffff:203.0.0.0 ::ffff:203.0.0.0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(masked(c.text, truncation(c.ipv4_length, c.ipv6_length)), c.masked) << c.text;
    }
}

TEST(MaskedText, GivesPseudonymsThenTruncatesThem) {
    // Lengths of 32 and 128 cut nothing, so the pseudonyms appear whole.
    MaskRule keyed{32, 128, sample_key, nullptr};
    EXPECT_EQ(masked("128.11.68.132 129.118.74.4,130.132.252.244", keyed),
              "135.242.180.132 134.136.186.123,133.68.164.234");
    EXPECT_EQ(masked("[2001:db8::1]:80 2001:db8::2", keyed),
              "[4401:2bc:603f:d91d:27f:ff8e:e6f1:dc1e]:80 4401:2bc:603f:d91d:27f:ff8e:e6f1:dc1c");
    // One host, one pseudonym, in both forms.
    EXPECT_EQ(masked("128.11.68.132 ::ffff:128.11.68.132 ::ffff:800b:4484", keyed),
              "135.242.180.132 ::ffff:135.242.180.132 ::ffff:135.242.180.132");
    MaskRule keyed_and_cut{24, 32, sample_key, nullptr};
    EXPECT_EQ(masked("128.11.68.132 2001:db8::1", keyed_and_cut), "135.242.180.0 4401:2bc::");
}

// Builds a set from entries as a user would write them; one that cannot be read fails the calling
// test and is named in the message.
RangeSet set_of(std::initializer_list<const char*> entries) {
    RangeSetBuilder builder;
    for (const char* entry : entries) {
        AddressRange range;
        ReadProblem problem;
        EXPECT_TRUE(read_entry(entry, range, problem)) << entry;
        builder.add(range);
    }
    return builder.build();
}

TEST(MaskedText, ReplacesOnlyTheAddressesChosen) {
    RangeSet own = set_of({"192.0.2.0/24", "2001:db8::/32"});
    // A null first argument sets no limit, so the result is every address but those in own.
    RangeSet preserved = addresses_to_replace(nullptr, own);
    MaskRule preserve = truncation();
    // The rule holds only a pointer, so the set must outlive each use of the rule.
    preserve.replaced = &preserved;
    EXPECT_EQ(masked("192.0.2.77 198.51.100.77 [2001:DB8::77] 2001:db9::77 ::ffff:192.0.2.77 ::ffff:198.51.100.77", preserve),
              "192.0.2.77 198.51.100.0 [2001:DB8::77] 2001:db9:: ::ffff:192.0.2.77 ::ffff:198.51.100.0");

    RangeSet customers = set_of({"198.51.100.0/24", "10.0.0.0/8"});
    RangeSet only_customers = addresses_to_replace(&customers, set_of({"10.9.0.0/16"}));
    MaskRule only = truncation();
    only.replaced = &only_customers;
    EXPECT_EQ(masked("192.0.2.77 198.51.100.77 10.1.2.3 10.9.2.3 2001:db8::1", only),
              "192.0.2.77 198.51.100.0 10.1.2.0 10.9.2.3 2001:db8::1");
}

TEST(MaskedText, TellsEachReplacementInTheOrderOfTheText) {
    std::vector<std::string> pairs;
    masked("10.1.2.3 keep 2001:db8:1:2::3\n::ffff:10.1.2.4 10.1.2.3", truncation(), &pairs);
    EXPECT_EQ(pairs, (std::vector<std::string>{"10.1.2.3 10.1.2.0", "2001:db8:1:2::3 2001:db8:1::", "10.1.2.4 10.1.2.0",
                                               "10.1.2.3 10.1.2.0"}));
}

// A length that is given wins with or without a key. Otherwise a key keeps the full width, since
// the pseudonym already hides the address.
TEST(MaskedText, LengthsDefaultToTruncationWithoutAKey) {
    EXPECT_EQ(kept_length(Family::ipv4, std::nullopt, false), 24);
    EXPECT_EQ(kept_length(Family::ipv6, std::nullopt, false), 48);
    EXPECT_EQ(kept_length(Family::ipv4, std::nullopt, true), 32);
    EXPECT_EQ(kept_length(Family::ipv6, std::nullopt, true), 128);
    EXPECT_EQ(kept_length(Family::ipv6, 56, false), 56);
    EXPECT_EQ(kept_length(Family::ipv4, 16, true), 16);
}

}  // namespace
}  // namespace netsift
