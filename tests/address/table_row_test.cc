// The rows of tables: addresses as decimal numbers at the edges of each family, ranges
// from two fields, and the rows of RIR delegated statistics, with every refusal's text.
#include "address/table_row.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "address/text.h"

namespace netsift {
namespace {

// The entry a line gives through the splitter and the row reader, as FIRST-LAST; the
// reason when it is refused, "" for a line without one.
std::string entry_of(std::string_view line, const LineLayout& layout) {
    // Runs the two steps in the order they depend on each other: the splitter fills parts, and the
    // reader turns parts into a range. Both refusals get the same prefix, so a case checks the
    // reason and not which step gave it.
    EntryLine parts;
    ReadProblem problem;
    AddressRange range;
    if (!split_entry_line(line, layout, parts, problem)) return "refused: " + std::string(problem.text());
    // Must come before the reader is called: a comment or a row of empty fields splits without a
    // problem but leaves no entry to read.
    if (parts.entry.empty()) return "";
    if (!read_line_entry(parts, layout, range, problem)) return "refused: " + std::string(problem.text());
    char text[range_text_capacity];
    // write_range returns the end of what it wrote, so the string is made from two pointers and
    // needs no closing zero.
    return std::string(text, write_range(text, range));
}

// Fields count from 1. A last_field of 0 means the entry stands in one field; otherwise field
// holds the first address and last_field the last. Without numbers, a field of digits is not taken
// as an address.
LineLayout table(std::size_t field, std::size_t last_field, char delimiter, std::optional<Family> numbers = {}) {
    LineLayout layout;
    layout.field = field;
    layout.last_field = last_field;
    layout.delimiter = delimiter;
    layout.numbers = numbers;
    return layout;
}

// One more than the highest IPv6 address as a number, so it must be refused, while the constant
// below it must still be read.
constexpr std::string_view two_to_128 = "340282366920938463463374607431768211456";
constexpr std::string_view two_to_128_less_one = "340282366920938463463374607431768211455";

// A lone number is one address, so both ends of the expected range are equal. 16778240 is 1 * 2^24
// + 4 * 2^8, which gives 1.0.4.0. The same digits can pass or fail by family: 4294967296 is 2^32,
// too high for IPv4 but ::1:0:0 in IPv6, where it sets the third group from the right.
TEST(TableRow, ReadsNumbersAtTheEdgesOfEachFamily) {
    const LineLayout v4 = table(1, 0, ',', Family::ipv4);
    const LineLayout v6 = table(1, 0, ',', Family::ipv6);
    // Copied into strings because the expected refusal is put together with +, which does not join
    // a literal and a string_view.
    const std::string max6(two_to_128_less_one);
    const std::string past6(two_to_128);
    struct Case {
        // The line and the entry own their text here, unlike in the other tables: one expected
        // entry is joined at run time, and a view of that temporary would dangle once the array is
        // built.
        std::string line;
        LineLayout layout;
        std::string entry;
    } cases[] = {
        {"0", v4, "0.0.0.0-0.0.0.0"},
        {"4294967295", v4, "255.255.255.255-255.255.255.255"},
        {"4294967296", v4, "refused: 4294967296 is above 2^32-1"},
        {"16778240", v4, "1.0.4.0-1.0.4.0"},
        {"0000000000000000000000016778240", v4, "1.0.4.0-1.0.4.0"},  // leading zeros are zeros
        {"99999999999999999999999999", v4, "refused: 99999999999999999999999999 is above 2^32-1"},
        {"0", v6, "::-::"},
        {"4294967296", v6, "::1:0:0-::1:0:0"},  // a number past IPv4 is still IPv6
        {max6, v6, "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff-ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
        {past6, v6, "refused: " + past6 + " is above 2^128-1"},
        {"281470681743360", v6, "::ffff:0.0.0.0-::ffff:0.0.0.0"},  // IPv4-mapped, as some tables hold IPv4
        {"\"16778240\",x", v4, "1.0.4.0-1.0.4.0"},                   // a quoted number
        {"1.0.4.0/22", v4, "1.0.4.0-1.0.7.255"},                     // text stays text
        {"16778240/22", v4, "refused: not an address"},              // only digits are a number
        {"-1", v4, "refused: no address before -"},
        {"16778240", table(1, 0, ','), "refused: not an address"},  // no number without the option
    };
    for (const Case& c : cases) EXPECT_EQ(entry_of(c.line, c.layout), c.entry) << c.line;
}

TEST(TableRow, ReadsARangeFromTwoFields) {
    // Neither layout has the numbers option, so the cases that hold decimal addresses build their
    // own.
    const LineLayout csv = table(1, 2, ',');
    const LineLayout tabs = table(1, 2, '\t');
    struct Case {
        std::string_view line;
        LineLayout layout;
        std::string_view entry;
        // Names what the case is about and is printed when it fails, since several lines differ
        // only in a small detail.
        const char* fault;
    } cases[] = {
        {"1.0.4.0,1.0.7.255,38803,Gtelecom Pty Ltd", csv, "1.0.4.0-1.0.7.255", "a start and end table"},
        {"1.0.4.0\t1.0.7.255\t38803\tAU\tGtelecom", tabs, "1.0.4.0-1.0.7.255", "the tab-separated form"},
        {"\"1.0.4.0\",\"1.0.7.255\",\"AU\"", csv, "1.0.4.0-1.0.7.255", "quoted fields"},
        {"10.0.0.5,10.0.0.5", csv, "10.0.0.5-10.0.0.5", "one address"},
        {"0.0.0.0,255.255.255.255", csv, "0.0.0.0-255.255.255.255", "the whole space"},
        {"2001:db8::,2001:db8::ffff", csv, "2001:db8::-2001:db8::ffff", "IPv6"},
        {"x,1.0.7.255,1.0.4.0", table(3, 2, ','), "1.0.4.0-1.0.7.255", "the last before the first"},
        {"16778240,16779263,38803", table(1, 2, ',', Family::ipv4), "1.0.4.0-1.0.7.255", "numbers"},
        {"1.0.4.0,16779263", table(1, 2, ',', Family::ipv4), "1.0.4.0-1.0.7.255", "a text and a number"},
        {"0,4294967295", table(1, 2, ',', Family::ipv4), "0.0.0.0-255.255.255.255", "numbers at the edges"},
        {"42540766411282592856903984951653826560,42540766411282592856903984951653826561",
         table(1, 2, ',', Family::ipv6), "2001:db8::-2001:db8::1", "128-bit numbers"},
        {"1.0.7.255,1.0.4.0", csv, "refused: first address is above the last", "a last below its first"},
        {"1.0.4.0,2001:db8::", csv, "refused: range of two families", "a last of the other family"},
        {"16779263,16778240", table(1, 2, ',', Family::ipv4), "refused: first address is above the last",
         "numbers reversed"},
        {"4294967295,4294967296", table(1, 2, ',', Family::ipv4), "refused: 4294967296 is above 2^32-1",
         "a last number past the family"},
        {"::,16779263", table(1, 2, ',', Family::ipv4), "refused: range of two families",
         "a number of the option's family"},
        {"1.0.4.0/22,1.0.7.255", csv, "refused: unexpected character '/'", "a network is no end"},
        {"1.0.4.0", csv, "refused: no field 2, the line has 1", "no last field"},
        {"1.0.4.0,,AU", csv, "refused: field 2 is empty", "an empty last field"},
        {",1.0.4.0", csv, "refused: field 1 is empty", "an empty first field"},
        {",,", csv, "", "a row of empty fields is blank"},
        {"# 1.0.4.0,1.0.7.255", csv, "", "a comment"},
    };
    for (const Case& c : cases) EXPECT_EQ(entry_of(c.line, c.layout), c.entry) << c.fault;
}

// The written text runs from the earlier of the two fields to the later one, with the quotes and
// any field between them, whichever of the two holds the first address. The label comes from the
// label field when one is set, and in the second case from the comment after the #.
TEST(TableRow, TwoFieldsAreWrittenAndLabelledAsTheLineHasThem) {
    struct Case {
        std::string_view line;
        LineLayout layout;
        std::string_view written;
        std::string_view label;
    } cases[] = {
        {"1.0.4.0,1.0.7.255,38803", [] { LineLayout l = table(1, 2, ','); l.label_field = 3; return l; }(),
         "1.0.4.0,1.0.7.255", "38803"},
        {"\"1.0.7.255\",x,\"1.0.4.0\" # AU", table(3, 1, ','), "\"1.0.7.255\",x,\"1.0.4.0\"", "AU"},
        // A colon in a field makes no P2P name of what stands before it.
        {"Org:1.2.3.0,1.2.3.9", table(1, 2, ','), "Org:1.2.3.0,1.2.3.9", ""},
    };
    for (const Case& c : cases) {
        EntryLine parts;
        ReadProblem problem;
        // Only the splitter runs here, so the fields need not be readable as addresses. The assert
        // stops the test on a refusal, before parts that may not be filled are compared.
        ASSERT_TRUE(split_entry_line(c.line, c.layout, parts, problem)) << c.line;
        EXPECT_EQ(parts.written, c.written) << c.line;
        EXPECT_EQ(parts.label, c.label) << c.line;
    }
}

// A row of delegated statistics as FIRST-LAST and its label, "" for a row without an
// entry, or the reason it is refused.
std::string rir_row(std::string_view line, std::size_t label_field = 0) {
    // The form is set for delegated statistics and no fields are named, because such rows have a
    // fixed order. A label_field of 0 leaves the choice of label to the reader, which the cases
    // below show to be the country.
    const LineLayout layout{.label_field = label_field, .form = ListForm::rir};
    EntryLine parts;
    AddressRange range;
    ReadProblem problem;
    if (!read_rir_line(line, layout, parts, range, problem)) return "refused: " + std::string(problem.text());
    // Version lines, summaries, asn rows, comments and blank lines end here: they are accepted but
    // hold no entry, which differs from a refusal.
    if (parts.entry.empty()) return "";
    char text[range_text_capacity];
    // The space is added even when the label is empty, so rows without a country are expected to
    // end in a space.
    return std::string(text, write_range(text, range)) + " " + std::string(parts.label);
}

TEST(RirRow, ReadsEachKindOfRow) {
    struct Case {
        std::string_view line;
        std::string_view entry;
        const char* fault;
    } cases[] = {
        {"2|apnic|20240101|72345|19830613|20231231|+1000", "", "the version line"},
        {"2.3|ripencc|1704063599|199999|19830705|20231231|+0100", "", "a version with a dot"},
        {"apnic|*|asn|*|12000|summary", "", "a summary line"},
        {"apnic|*|ipv4|*|50000|summary", "", "an ipv4 summary line"},
        {"# comment", "", "a comment"},
        {"", "", "a blank line"},
        {"apnic|JP|asn|173|1|20020801|allocated", "", "an asn row"},
        {"apnic|AU|ipv4|1.0.0.0|1|20110811|assigned", "1.0.0.0-1.0.0.0 AU", "a count of 1"},
        {"apnic|CN|ipv4|1.0.1.0|256|20110414|allocated", "1.0.1.0-1.0.1.255 CN", "a count of 256"},
        {"arin|US|ipv4|23.128.0.0|768|20190715|allocated", "23.128.0.0-23.128.2.255 US", "768: no CIDR"},
        {"ripencc|DE|ipv4|2.16.0.0|1000|20100712|allocated", "2.16.0.0-2.16.3.231 DE", "1000"},
        {"iana|ZZ|ipv4|255.255.255.255|1|19810901|reserved", "255.255.255.255-255.255.255.255 ZZ",
         "the last address"},
        {"apnic|JP|ipv6|2001:200::|35|19990813|allocated", "2001:200::-2001:200:1fff:ffff:ffff:ffff:ffff:ffff JP",
         "an ipv6 row"},
        {"ripencc|DE|ipv6|2a00:1000::|29|20090119|allocated",
         "2a00:1000::-2a00:1007:ffff:ffff:ffff:ffff:ffff:ffff DE", "/29"},
        {"lacnic|BR|ipv6|2801:80:10::|64|20090707|assigned", "2801:80:10::-2801:80:10:0:ffff:ffff:ffff:ffff BR",
         "/64"},
        {"apnic|CN|ipv4|1.0.1.0|256|20110414|allocated|A92E1062", "1.0.1.0-1.0.1.255 CN", "the extended form"},
        {"apnic||ipv4|1.0.9.0|256||available|", "1.0.9.0-1.0.9.255 ", "available space, no country"},
        {"arin||ipv6|2001:400::|23||reserved|", "2001:400::-2001:5ff:ffff:ffff:ffff:ffff:ffff:ffff ",
         "reserved IPv6 space"},
        {"apnic|CN|ipv4|1.0.1.0|256|20110414|allocated\r", "1.0.1.0-1.0.1.255 CN", "a CR LF file"},
    };
    for (const Case& c : cases) EXPECT_EQ(rir_row(c.line), c.entry) << c.fault;
}

TEST(RirRow, RefusesWithTheReason) {
    struct Case {
        std::string_view line;
        std::string_view reason;
    } cases[] = {
        {"apnic|CN|ipv4|1.0.1.0|0|20110414|allocated", "refused: count 0 holds no address"},
        {"apnic|CN|ipv4|255.255.255.0|257|20110414|allocated", "refused: count 257 runs past 255.255.255.255"},
        {"apnic|CN|ipv4|0.0.0.0|4294967297|x|allocated", "refused: count 4294967297 runs past 255.255.255.255"},
        {"apnic|CN|ipv4|1.0.0.0|99999999999999999999999|x|allocated",
         "refused: count 99999999999999999999999 runs past 255.255.255.255"},
        {"apnic|CN|ipv4|1.0.1.0|/24|20110414|allocated", "refused: count '/24' is not a number"},
        {"apnic|CN|ipv4|1.0.1.0||20110414|allocated", "refused: count '' is not a number"},
        {"apnic|CN|ipv4|1.0.1|256|20110414|allocated", "refused: 3 groups, an IPv4 address has 4"},
        {"apnic|CN|ipv4|2001:db8::|256|20110414|allocated", "refused: unexpected character ':'"},
        {"apnic|JP|ipv6|2001:200::|129|19990813|allocated", "refused: prefix length 129 is above 128"},
        {"apnic|JP|ipv6|1.0.0.0|32|19990813|allocated", "refused: 0 groups and a dotted tail, an IPv6 address has 6 and the tail"},
        {"apnic|JP|ipv5|1.0.0.0|32|19990813|allocated", "refused: type 'ipv5' is not ipv4, ipv6 or asn"},
        {"apnic|JP|ipv4", "refused: no field 5, the line has 3"},
        {"1.0.1.0/24", "refused: no field 5, the line has 1"},
    };
    for (const Case& c : cases) EXPECT_EQ(rir_row(c.line), c.reason) << c.line;
}

TEST(RirRow, TakesTheLabelFieldWhenTheRowHasIt) {
    // Field 8 is there and filled, so it takes the place of the country.
    EXPECT_EQ(rir_row("apnic|CN|ipv4|1.0.1.0|256|20110414|allocated|A92E1062", 8), "1.0.1.0-1.0.1.255 A92E1062");
    // The row ends at field 7, so the label falls back to the country and the row is not refused.
    EXPECT_EQ(rir_row("apnic|CN|ipv4|1.0.1.0|256|20110414|allocated", 8), "1.0.1.0-1.0.1.255 CN");
    // Field 8 exists but is empty, which counts the same as not having it.
    EXPECT_EQ(rir_row("apnic|CN|ipv4|1.0.1.0|256|20110414|allocated||", 8), "1.0.1.0-1.0.1.255 CN");
    // Any field can be the label, also one before the address; field 1 is the registry's name.
    EXPECT_EQ(rir_row("apnic|CN|ipv4|1.0.1.0|256|20110414|allocated", 1), "1.0.1.0-1.0.1.255 apnic");
}

TEST(RirRow, SaysWhenTheRowEndedBeforeTheLineDid) {
    // A long line is read in part: its row counts when every field it needs ended there.
    struct Case {
        std::string_view line;
        std::size_t label_field;
        // Whether the row can be relied on if the line goes on past what was read. A field counts
        // as ended once a separator follows it. The first row is settled though its seventh field
        // is still open, while the second stops inside the date. With label field 8, the label
        // could still grow until a separator closes it, which is all that sets the last two rows
        // apart.
        bool settled;
    } cases[] = {
        {"apnic|CN|ipv4|1.0.1.0|256|20110414|allocated", 0, true},
        {"apnic|CN|ipv4|1.0.1.0|256|20110414", 0, false},
        {"apnic|CN|ipv4|1.0.1.0|256|20110414|allocated|A92E1062", 8, false},
        {"apnic|CN|ipv4|1.0.1.0|256|20110414|allocated|A92E1062|", 8, true},
    };
    for (const Case& c : cases) {
        LineLayout layout;
        layout.form = ListForm::rir;
        layout.label_field = c.label_field;
        EntryLine parts;
        AddressRange range;
        ReadProblem problem;
        // Each row reads without a problem, the unsettled ones too: settled is a separate answer
        // and not a kind of refusal.
        ASSERT_TRUE(read_rir_line(c.line, layout, parts, range, problem)) << c.line;
        EXPECT_EQ(parts.settled, c.settled) << c.line;
        EXPECT_EQ(parts.written, c.line.substr(14, c.line.find("|20") - 14)) << c.line;
    }
}

}  // namespace
}  // namespace netsift
