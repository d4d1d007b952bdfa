// The line forms of a list, each with what it yields (entry, written form, label) or the
// reason it is refused, then the entries they lead to through the entry reader.
#include "address/entry_line.h"

#include <gtest/gtest.h>

#include <string>

#include "address/reader.h"

namespace netsift {
namespace {

// With no fields to part, the entry is the line up to its comment mark, with a P2P name taken off
// the front.
constexpr LineLayout plain{};
// The values are the entry's field, the label's field and the delimiter. Fields count from 1, and
// a label field of 0 means that no field gives the label.
constexpr LineLayout csv_second{2, 0, ','};
constexpr LineLayout csv_first_labelled{1, 3, ','};
constexpr LineLayout columns_second{2, 0, 0};
// A tab named as the delimiter is unlike 0: spaces no longer part anything, so "corp net" stays
// one label.
constexpr LineLayout tabs_first_labelled{1, 2, '\t'};
constexpr LineLayout semicolons_first{1, 0, ';'};

// A label has three possible sources, and the rows fix their order: a filled label field beats a
// P2P name ("lbl" over "Org"), and a P2P name beats a comment ("Org" over "note"). A change to one
// source needs a look at the rows that combine two.
TEST(SplitEntryLine, FindsTheEntryAndItsLabel) {
    struct Case {
        std::string_view line;
        LineLayout layout;
        std::string_view entry;
        std::string_view written;
        std::string_view label;
        const char* fault;
    } cases[] = {
        {"10.0.0.0/8", plain, "10.0.0.0/8", "10.0.0.0/8", "", "a plain entry"},
        {"  10.0.0.0 255.0.0.0 \r", plain, "10.0.0.0 255.0.0.0", "10.0.0.0 255.0.0.0", "", "blanks inside stay"},
        {"1.10.16.0/20 ; SBL256894", plain, "1.10.16.0/20", "1.10.16.0/20", "SBL256894", "a ; comment labels"},
        {"10.0.0.128-10.0.1.4 # lab", plain, "10.0.0.128-10.0.1.4", "10.0.0.128-10.0.1.4", "lab", "a # comment"},
        {"10.0.0.1 # a ; b", plain, "10.0.0.1", "10.0.0.1", "a ; b", "the first mark starts the comment"},
        {"10.0.0.1 #", plain, "10.0.0.1", "10.0.0.1", "", "an empty comment gives no label"},
        {"; whole line", plain, "", "", "", "a comment line has no entry"},
        {" \t\r", plain, "", "", "", "a blank line"},
        {"", plain, "", "", "", "an empty line"},
        {" \t10.0.0.1 \r", plain, "10.0.0.1", "10.0.0.1", "", "a CR LF file's carriage return"},
        {"10.0.0.1 # the gateway", plain, "10.0.0.1", "10.0.0.1", "the gateway", "blanks inside a label stay"},
        {"1.2.3.4 - 1.2.3.9#x", plain, "1.2.3.4 - 1.2.3.9", "1.2.3.4 - 1.2.3.9", "x", "blanks inside are the reader's"},
        {"Some Org:1.2.3.0-1.2.3.255", plain, "1.2.3.0-1.2.3.255", "Some Org:1.2.3.0-1.2.3.255", "Some Org",
         "the P2P form"},
        {"a:b:c: 1.2.3.0 - 1.2.3.9", plain, "1.2.3.0 - 1.2.3.9", "a:b:c: 1.2.3.0 - 1.2.3.9", "a:b:c",
         "a P2P name keeps its colons"},
        {"Org:1.2.3.0-1.2.3.9 # note", plain, "1.2.3.0-1.2.3.9", "Org:1.2.3.0-1.2.3.9", "Org",
         "the P2P name before the comment"},
        {":1.2.3.0-1.2.3.9", plain, "1.2.3.0-1.2.3.9", ":1.2.3.0-1.2.3.9", "", "an empty P2P name"},
        {"2001:db8::1-2001:db8::5", plain, "2001:db8::1-2001:db8::5", "2001:db8::1-2001:db8::5", "",
         "an IPv6 range is no P2P line"},
        {"::ffff:1.2.3.4-::ffff:1.2.3.9", plain, "::ffff:1.2.3.4-::ffff:1.2.3.9", "::ffff:1.2.3.4-::ffff:1.2.3.9",
         "", "nor is a dotted IPv6 range"},
        {"Org:1.2.3.0-x", plain, "Org:1.2.3.0-x", "Org:1.2.3.0-x", "", "a P2P range must be two IPv4 addresses"},
        {"\"10.1.0.0/16\",\"eu-west\",\"vpc-a\"", csv_first_labelled, "10.1.0.0/16", "10.1.0.0/16", "vpc-a",
         "quoted CSV with a label field"},
        {"vpc-a, 10.1.0.0/16 ,x", csv_second, "10.1.0.0/16", "10.1.0.0/16", "", "blanks around a CSV field"},
        {"\"a,b\",10.1.0.0/16", csv_second, "10.1.0.0/16", "10.1.0.0/16", "", "a delimiter inside quotes"},
        {"\"a \"\"#1\"\"\",10.1.0.0/16", csv_second, "10.1.0.0/16", "10.1.0.0/16", "",
         "doubled quotes and a mark inside quotes"},
        {"10.1.0.0/16,\"say \"\"hi\"\"\",z", csv_first_labelled, "10.1.0.0/16", "10.1.0.0/16", "z",
         "the label field counts quoted fields"},
        {"x,10.1.0.0/16 # c", csv_second, "10.1.0.0/16", "10.1.0.0/16", "c", "a comment after the fields"},
        {"10.1.0.0/16,,", csv_first_labelled, "10.1.0.0/16", "10.1.0.0/16", "", "an empty label field"},
        {"10.1.0.0/16", csv_first_labelled, "10.1.0.0/16", "10.1.0.0/16", "", "no label field at all"},
        {",,", csv_second, "", "", "", "a row of empty fields is blank"},
        {"host1   10.0.0.1\tup", columns_second, "10.0.0.1", "10.0.0.1", "", "runs of blanks part columns"},
        {"  \"a b\" 10.0.0.1", columns_second, "10.0.0.1", "10.0.0.1", "", "quoted column with a blank"},
        {"10.0.0.0/8\tcorp net", tabs_first_labelled, "10.0.0.0/8", "10.0.0.0/8", "corp net",
         "a tab table keeps blanks in fields"},
        {"10.0.0.0/8;x", semicolons_first, "10.0.0.0/8", "10.0.0.0/8", "", "a ; delimiter is no comment"},
        {"Org:1.2.3.0-1.2.3.9,lbl", {1, 2, ','}, "1.2.3.0-1.2.3.9", "Org:1.2.3.0-1.2.3.9", "lbl",
         "the label field before the P2P name"},
    };
    for (const Case& c : cases) {
        EntryLine line;
        ReadProblem problem;
        // Blank lines and comment lines succeed too, with an empty entry. A caller must test the
        // entry for emptiness before reading it, since the result alone does not say that there is
        // one.
        ASSERT_TRUE(split_entry_line(c.line, c.layout, line, problem)) << c.fault << ": " << problem.text();
        EXPECT_EQ(line.entry, c.entry) << c.fault;
        EXPECT_EQ(line.written, c.written) << c.fault;
        EXPECT_EQ(line.label, c.label) << c.fault;
    }
}

TEST(SplitEntryLine, RefusesWithTheReason) {
    struct Case {
        std::string_view line;
        LineLayout layout;
        std::string_view reason;
    } cases[] = {
        {"\"10.1.0.0/16,x", csv_second, "no closing quote"},
        {"\"a\"b,10.1.0.0/16", csv_second, "text after a closing quote"},
        {"\"a\"b 10.0.0.1", columns_second, "text after a closing quote"},
        {"only-one", csv_second, "no field 2, the line has 1"},
        {"a,b # 10.0.0.1", {3, 0, ','}, "no field 3, the line has 2"},
        {"a,,b", csv_second, "field 2 is empty"},
    };
    for (const Case& c : cases) {
        EntryLine line;
        ReadProblem problem;
        EXPECT_FALSE(split_entry_line(c.line, c.layout, line, problem)) << c.line;
        // The whole text is compared, numbers included, so rewording a reason or counting fields
        // from 0 fails here.
        EXPECT_EQ(problem.text(), c.reason) << c.line;
    }
}

// The label is a view into the line, so its doubled quotes can't be closed up there. The flag
// tells the caller that a copy through write_undoubled_quotes is needed.
TEST(SplitEntryLine, UndoublesTheQuotesOfALabel) {
    EntryLine line;
    ReadProblem problem;
    ASSERT_TRUE(split_entry_line("10.0.0.1,\"say \"\"hi\"\"\"", {1, 2, ','}, line, problem));
    EXPECT_TRUE(line.label_has_doubled_quotes);
    // Undoubling only shortens, so a buffer of the label's own length is enough: the 10 characters
    // of say ""hi"" become 8.
    std::string label(line.label.size(), ' ');
    // The function returns the end of what it wrote; the distance from the start is the new
    // length, which cuts off the two spare blanks.
    label.resize(static_cast<std::size_t>(write_undoubled_quotes(label.data(), line.label) - label.data()));
    EXPECT_EQ(label, "say \"hi\"");
}

// Past the fields a layout reads, the rest of a row can give a comment, or a refusal when
// a quote opens a field there; nothing else in it is read field by field.
TEST(SplitEntryLine, TheRestOfARowGivesOnlyItsCommentOrItsRefusal) {
    // The fourth value is the number of fields the entry spans: here columns 1 and 2 are the first
    // and last address of a range, and the rest of the row starts at column 3.
    constexpr LineLayout range_columns{1, 0, 0, 2};
    struct Case {
        std::string_view line;
        LineLayout layout;
        std::string_view label;  // or the reason, when refused
        // False only in the row that ends with its range; each row with something after the range
        // expects true.
        bool settled;
        bool refused;
        const char* fault;
    } cases[] = {
        {"1.0.0.0 1.0.0.9 3243 IN Example Net, Inc.", range_columns, "", true, false, "columns after the range"},
        {"1.0.0.0 1.0.0.9", range_columns, "", false, false, "the range ends the line"},
        {"1.0.0.0 1.0.0.9 3243 # owner", range_columns, "owner", true, false, "a comment after columns"},
        {"1.0.0.0 1.0.0.9 x;y", range_columns, "y", true, false, "a ; mark inside a column"},
        {"1.0.0.0 1.0.0.9 \"a # b\" # c", range_columns, "c", true, false, "a mark inside quotes is no comment"},
        {"1.0.0.0 1.0.0.9 a\"b # c", range_columns, "c", true, false, "a quote inside a column opens nothing"},
        {"1.0.0.0 1.0.0.9 \"open", range_columns, "no closing quote", true, true, "a quote left open"},
        {"1.0.0.0 1.0.0.9 \"a\"b", range_columns, "text after a closing quote", true, true, "text after a quote"},
        {"1.0.0.0;1.0.0.9;a;b # c", {1, 0, ';', 2}, "c", true, false, "a ; delimiter is no comment after the range"},
        {"1.0.0.0#1.0.0.9#a;lbl", {1, 0, '#', 2}, "lbl", true, false, "nor a # delimiter"},
        {"1.0.0.0\t1.0.0.9\tlbl\tx # c", {1, 3, '\t', 2}, "lbl", true, false, "the label field before a comment"},
        {"1.0.0.0\t1.0.0.9\t\tx # c", {1, 3, '\t', 2}, "c", true, false, "an empty label field leaves the comment"},
        {"\t\tx", {1, 0, '\t', 2}, "field 1 is empty", true, true, "empty fields before text"},
        {"::1 ::2 #c", range_columns, "c", true, false, "a row shorter than sixteen bytes"},
    };
    for (const Case& c : cases) {
        EntryLine line;
        ReadProblem problem;
        bool read = split_entry_line(c.line, c.layout, line, problem);
        ASSERT_EQ(read, !c.refused) << c.fault << ": " << problem.text();
        // One column serves both outcomes, so the text compared is picked by whether the row
        // should be refused.
        EXPECT_EQ(c.refused ? problem.text() : line.label, c.label) << c.fault;
        // The settled value given in a refused row is a mere filler and is not compared.
        if (!c.refused) {
            EXPECT_EQ(line.settled, c.settled) << c.fault;
        }
    }
    // The mark or the quote at each place of the sixteen-byte blocks the rest is tested in,
    // and a field's end at each place of the blocks its end is looked for in.
    for (std::size_t filler = 0; filler <= 40; ++filler) {
        // Lengths 0 to 40 span more than two blocks of sixteen, so the byte sought falls on every
        // offset in a block, wherever the blocks begin.
        std::string rest(filler, 'x');
        EntryLine line;
        ReadProblem problem;
        // Kept in a named string because line.label is looked at after the call; a view into a
        // temporary would dangle by then.
        std::string commented = "1.0.0.0 1.0.0.9 " + rest + "#c";
        ASSERT_TRUE(split_entry_line(commented, range_columns, line, problem)) << filler;
        EXPECT_EQ(line.label, "c") << filler;
        // The blank before the quote matters: without it the quote would stand inside the column
        // of x's, where it opens nothing, and the row would be read instead of refused.
        EXPECT_FALSE(split_entry_line("1.0.0.0 1.0.0.9 " + rest + " \"open", range_columns, line, problem)) << filler;
        EXPECT_EQ(problem.text(), "no closing quote") << filler;
        // The views point into the row: it stays while they are looked at.
        std::string first(filler + 1, 'a');
        std::string row = first + ",10.0.0.1," + rest;
        ASSERT_TRUE(split_entry_line(row, csv_second, line, problem)) << filler;
        EXPECT_EQ(line.entry, "10.0.0.1") << filler;
        // The first column needs at least one letter, hence filler + 1: leading blanks make no
        // column, so with none the address would be column 1. Assigning to row also ends the use
        // of the earlier views, which were compared before this.
        row = first + "  10.0.0.1";
        ASSERT_TRUE(split_entry_line(row, columns_second, line, problem)) << filler;
        EXPECT_EQ(line.entry, "10.0.0.1") << filler;
    }
}

TEST(WithoutByteOrderMark, TakesOffOnlyTheMark) {
    // The literal is split after the mark because a hex escape takes in all hex digits that
    // follow, so "\xbf10" would run on into the address.
    EXPECT_EQ(without_byte_order_mark("\xef\xbb\xbf" "10.0.0.1"), "10.0.0.1");
    EXPECT_EQ(without_byte_order_mark("10.0.0.1"), "10.0.0.1");
    EXPECT_EQ(without_byte_order_mark("\xef\xbb"), "\xef\xbb");  // a cut mark stays, to be refused
}

// The entry of each form through read_entry: the lines of a list as they end up.
TEST(SplitEntryLine, FormsReadAsTheirRanges) {
    struct Case {
        std::string_view line;
        std::uint32_t first;
        std::uint32_t last;
    } cases[] = {
        {"1.10.16.0/20 ; SBL256894", 0x010a1000, 0x010a1fff},
        {"10.0.0.0/24 - 10.0.5.0/24", 0x0a000000, 0x0a0005ff},
        {"10.0.0.7/24-10.0.5.0/32", 0x0a000000, 0x0a000500},
        {"Some Org:1.2.3.0-1.2.3.255", 0x01020300, 0x010203ff},
    };
    for (const Case& c : cases) {
        EntryLine line;
        AddressRange range;
        ReadProblem problem;
        ASSERT_TRUE(split_entry_line(c.line, plain, line, problem)) << c.line;
        ASSERT_TRUE(read_entry(line.entry, range, problem)) << c.line << ": " << problem.text();
        EXPECT_EQ(range, (AddressRange{Family::ipv4, c.first, c.last})) << c.line;
    }
    struct Refused {
        std::string_view entry;
        std::string_view reason;
    } refused[] = {
        {"10.0.5.0/24 - 10.0.0.0/24", "first address is above the last"},
        {"10.0.0.0/24 - 2001:db8::/32", "range of two families"},
        {"10.0.0.0/33 - 10.0.5.0/24", "prefix length 33 is above 32"},
        {"10.0.0.0/24/1 - 10.0.5.0/24", "more than one /"},
        {"10.0.0.9 - 10.0.5.0/24", "unexpected character '/'"},  // a network and an address are no range
    };
    for (const Refused& c : refused) {
        AddressRange range;
        ReadProblem problem;
        EXPECT_FALSE(read_entry(c.entry, range, problem)) << c.entry;
        EXPECT_EQ(problem.text(), c.reason) << c.entry;
    }
}

// Here there is no layout, label or P2P name: only the text before the mark is kept, and the blank
// left in front of the mark goes too.
TEST(EntryText, DropsCommentsAndBlanksAround) {
    struct Case {
        const char* line;
        const char* text;
    } cases[] = {
        {"10.0.0.0/8", "10.0.0.0/8"},
        {" \t10.0.0.1 \r", "10.0.0.1"},           // a CRLF file's carriage return
        {"10.0.0.1 # the gateway", "10.0.0.1"},
        {"# a comment", ""},
        {"   ", ""},
        {"", ""},
        {"1.2.3.4 - 1.2.3.9#x", "1.2.3.4 - 1.2.3.9"},  // blanks inside are the reader's
    };
    for (const Case& c : cases) EXPECT_EQ(entry_text(c.line), c.text) << c.line;
}

// Of a line too long only its start is read: it is still an entry when a comment began.
TEST(EntryText, TellsWhetherACommentBegan) {
    const struct {
        const char* line;
        bool comment;
    } cases[] = {
        {"10.0.0.1", false}, {"10.0.0.1   ", false}, {"  10.0.0.1 # lab", true}, {"#", true},
        {"# only a comment", true}, {"", false}, {"10.0.0.1 xxxx", false}, {"10.0.0.1#", true},
    };
    for (const auto& c : cases) EXPECT_EQ(holds_comment(c.line), c.comment) << c.line;
}

}  // namespace
}  // namespace netsift
