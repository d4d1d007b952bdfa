// Reading lists of entries: what a line stands for, what is ignored, how bad lines and
// unreadable inputs are reported.
#include "lists/list_files.h"

#include <gtest/gtest.h>

#include "tests/support/memory_context.h"

namespace netsift {
namespace {

struct EntryListTest : ::testing::Test, testing::MemoryContext {
    EntryListTest() : MemoryContext("merge", "usage: netsift merge [FILE...]\n") {}
    EntryList lists;

    EntryReadResult read(const std::string& path) {
        EntryReadResult result = read_list_into_entry_list(context, path, ListLayout{}, lists);
        err.flush();
        return result;
    }
};

std::vector<AddressRange> ranges_of(const EntryList& entries) {
    std::vector<AddressRange> ranges;
    for (std::size_t entry = 0; entry < entries.size(); ++entry) ranges.push_back(entries.range(entry));
    return ranges;
}

TEST_F(EntryListTest, EachFormOfEntryStandsForItsAddresses) {
    files.files["list"] =
        "10.0.0.1\n"
        "10.1.2.3/16\n"           // host bits are ignored
        "192.168.0.0/255.255.255.0\n"
        "1.2.3.4-1.2.3.9\n"
        "\n"
        "# nothing\n"
        "2001:db8::1/32\n"
        "::1 - ::3";               // a last line without a line feed
    EntryReadResult result = read("list");
    EXPECT_EQ(result.bad_lines, 0u);
    EXPECT_FALSE(result.unreadable);
    EXPECT_EQ(files.standard_error, "");
    std::vector<AddressRange> expected = {
        {Family::ipv4, 0x0a000001, 0x0a000001},
        {Family::ipv4, 0x0a010000, 0x0a01ffff},
        {Family::ipv4, 0xc0a80000, 0xc0a800ff},
        {Family::ipv4, 0x01020304, 0x01020309},
        {Family::ipv6, make_uint128(0x20010db800000000, 0), make_uint128(0x20010db8ffffffff, ~std::uint64_t{0})},
        {Family::ipv6, 1, 3},
    };
    EXPECT_EQ(ranges_of(lists), expected);
    std::vector<std::uint64_t> lines;
    for (std::size_t entry = 0; entry < lists.size(); ++entry) lines.push_back(lists.origin(entry).line);
    EXPECT_EQ(lines, (std::vector<std::uint64_t>{1, 2, 3, 4, 7, 8}));
}

TEST_F(EntryListTest, ABadLineIsReportedWithItsNumberAndSkipped) {
    files.files["list"] = "10.0.0.1\n300.1.1.1\n\n10.0.0.9-10.0.0.2\n10.0.0.2\n";
    EntryReadResult result = read("list");
    EXPECT_EQ(result.bad_lines, 2u);
    EXPECT_FALSE(result.unreadable);
    EXPECT_EQ(lists.size(), 2u);
    EXPECT_EQ(files.standard_error,
              "netsift: list:2: 300 is above 255\n"
              "netsift: list:4: first address is above the last\n");
}

TEST_F(EntryListTest, StandardInputIsNamedAsTheReaderNamesIt) {
    files.standard_input = "nonsense\n";
    EXPECT_EQ(read("-").bad_lines, 1u);
    EXPECT_EQ(files.standard_error.substr(0, 26), "netsift: standard input:1:");
}

TEST_F(EntryListTest, AnUnreadableInputIsReportedWithTheSystemsReason) {
    EntryReadResult missing = read("missing");
    EXPECT_TRUE(missing.unreadable);
    files.files["broken"] = "10.0.0.1\n";
    files.read_errors["broken"] = "Input/output error";
    EntryReadResult broken = read("broken");
    EXPECT_TRUE(broken.unreadable);
    EXPECT_EQ(lists.size(), 1u) << "what was read before the failure is kept";
    EXPECT_EQ(files.standard_error,
              "netsift: missing: No such file or directory\n"
              "netsift: broken: Input/output error\n");
}

// Of a long line only the start is read: it holds an entry when what the layout takes
// (the entry and its label) ended within that start, at a comment mark or a delimiter.
TEST_F(EntryListTest, ALongLineCountsWhenTheRestCouldNotMatter) {
    const std::string plain(longest_entry_line, 'c');
    const std::string table(longest_table_line, 'c');
    const LineLayout csv{1, 0, ','};
    const LineLayout labelled{1, 3, ','};
    const struct {
        LineLayout layout;
        std::string line;
        bool entry;
    } cases[] = {
        {{}, "10.0.0.1 ; " + plain, true},
        {{}, "10.0.0.1 # " + plain, true},
        {{}, "10.0.0.1 " + plain, false},
        {{}, plain + " Org:10.0.0.1-10.0.0.1", false},  // the range of a P2P line is at its end
        {csv, "10.0.0.1," + table, true},
        {csv, "\"10.0.0.1\"," + table, true},
        {labelled, "10.0.0.1,name," + table, false},  // the label field runs past the start
        {labelled, "10.0.0.1,name,label," + table, true},
        {csv, "\"10.0.0.1," + table, false},           // a quote still open where the start ends
    };
    for (const auto& c : cases) {
        files.files["list"] = c.line + "\n10.0.0.9\n";
        files.standard_error.clear();
        lists = EntryList();
        EntryReadResult result = read_list_into_entry_list(context, "list", ListLayout{c.layout}, lists);
        err.flush();
        const AddressRange first{Family::ipv4, 0x0a000001, 0x0a000001};
        const AddressRange second{Family::ipv4, 0x0a000009, 0x0a000009};
        std::vector<AddressRange> expected = c.entry ? std::vector{first, second} : std::vector{second};
        EXPECT_EQ(ranges_of(lists), expected) << c.line.substr(0, 40);
        EXPECT_EQ(result.bad_lines, c.entry ? 0u : 1u) << c.line.substr(0, 40);
        EXPECT_EQ(files.standard_error, c.entry ? "" : "netsift: list:1: line too long\n") << c.line.substr(0, 40);
    }
}

}  // namespace
}  // namespace netsift
