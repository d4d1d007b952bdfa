// The readers that name an entry (sift --which, tally --in) on lists past 2^16 entries,
// where a set's builder starts to sort and join what it holds: each address must still
// get its own entry, with that entry's text and label, on one thread and on many.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/command_harness.h"

namespace netsift {
namespace {

using namespace testing;

// A list of `size` entries in shuffled order: /24s from 16.0.0.0, every thousandth line an
// IPv6 /64 instead, and last 16.0.0.0/4, wider than all. Even lines (from 0) carry a
// comment "eN", so their label is theirs; odd lines have none and are named list:LINE.
struct BigList {
    std::string text;
    std::vector<std::string> entries;  // the entry of each line as written
    std::vector<std::string> labels;   // as sift --which and tally --in show it
    std::vector<std::string> inside;   // an address inside each line's entry only
    // Where tally puts each line's entry among those of one count: IPv6 after IPv4, then
    // by first address, then the wider first.
    std::vector<std::tuple<bool, std::uint64_t, std::uint64_t>> order;

    explicit BigList(std::size_t size) {
        std::vector<std::uint32_t> blocks(size);
        std::iota(blocks.begin(), blocks.end(), 0u);
        std::shuffle(blocks.begin(), blocks.end(), std::mt19937(7));
        for (std::size_t line = 0; line < size; ++line) {
            std::string entry;
            std::string address;
            if (line % 1000 == 999) {
                char network[32];
                std::snprintf(network, sizeof network, "2001:db8:%x:%x::", static_cast<unsigned>(line >> 16),
                              static_cast<unsigned>(line & 0xffff));
                entry = std::string(network) + "/64";
                address = std::string(network) + "9";
                order.emplace_back(true, line, 0);
            } else {
                std::uint32_t first = (16u << 24) + blocks[line] * 256;
                std::string network = std::to_string(first >> 24) + "." + std::to_string(first >> 16 & 255) + "." +
                                      std::to_string(first >> 8 & 255) + ".";
                entry = network + "0/24";
                address = network + "7";
                order.emplace_back(false, first, ~std::uint64_t{first + 255});
            }
            add(entry, address, line);
        }
        order.emplace_back(false, 16u << 24, ~std::uint64_t{(32u << 24) - 1});
        add("16.0.0.0/4", "31.255.255.1", size);
    }

    void add(const std::string& entry, const std::string& address, std::size_t line) {
        std::string label;
        if (line % 2 == 0) label = 'e' + std::to_string(line);
        text += entry;
        if (!label.empty()) text += " ; " + label;
        text += '\n';
        entries.push_back(entry);
        labels.push_back(label.empty() ? "list:" + std::to_string(line + 1) : label);
        inside.push_back(address);
    }
};

// The lines looked for: both sides of 2^16 entries and of 2^16 IPv4 entries, the last
// entries, the IPv6 entries among them, and the wide one at the end.
std::vector<std::size_t> lines_looked_for(std::size_t size) {
    std::vector<std::size_t> lines = {0, 1, 5, 256, 998, 999, 65535, 65536, 65537, 65599, 65600, 65601, 65999,
                                      size - 2, size - 1, size};
    std::sort(lines.begin(), lines.end());
    return lines;
}

CommandResult run(const BigList& list, const std::string& text, std::vector<std::string> arguments) {
    MemoryFiles files;
    files.files["list"] = list.text;
    files.files["text"] = text;
    return run_in_memory(files, arguments);
}

TEST(LabelledLists, EachAddressGetsItsOwnEntryPastTwoToTheSixteen) {
    for (std::size_t size : {std::size_t{70000}, std::size_t{600000}}) {
        BigList list(size);
        std::vector<std::size_t> lines = lines_looked_for(size);
        std::string text = "from 9.9.9.9, outside every entry\n";
        std::string sifted;
        for (std::size_t line : lines) {
            text += "x " + list.inside[line] + " y\n";
            sifted += list.entries[line] + "\t" + list.labels[line] + "\tx " + list.inside[line] + " y\n";
        }
        // tally: one each, so in address order, IPv4 first, of one first address the wider
        // first; then the one outside.
        std::vector<std::size_t> by_address = lines;
        std::sort(by_address.begin(), by_address.end(),
                  [&](std::size_t a, std::size_t b) { return list.order[a] < list.order[b]; });
        std::string tallied;
        for (std::size_t line : by_address) tallied += "1 " + list.entries[line] + " " + list.labels[line] + "\n";
        tallied += "1 outside\n";
        for (const char* jobs : {"-j1", "-j8"}) {
            std::string shown = std::to_string(size) + " entries " + jobs;
            CommandResult which = run(list, text, {"sift", jobs, "--which", "-f", "list", "text"});
            EXPECT_EQ(which.exit_code, 0) << shown;
            EXPECT_EQ(which.standard_error, "") << shown;
            EXPECT_EQ(which.standard_output, sifted) << shown;
            CommandResult counted = run(list, text, {"tally", jobs, "--in", "list", "text"});
            EXPECT_EQ(counted.exit_code, 0) << shown;
            EXPECT_EQ(counted.standard_error, "") << shown;
            EXPECT_EQ(counted.standard_output, tallied) << shown;
        }
    }
}

// The list a user tried: 70,000 /24s in address order, each labelled by a comment.
TEST(LabelledLists, TallyInNamesTheEntryOfALongSortedList) {
    std::string list;
    for (std::uint32_t entry = 0; entry < 70000; ++entry) {
        std::uint32_t first = (10u << 24) + entry * 256;
        list += std::to_string(first >> 24) + "." + std::to_string(first >> 16 & 255) + "." +
                std::to_string(first >> 8 & 255) + ".0/24 ; entry" + std::to_string(entry) + "\n";
    }
    for (const char* jobs : {"-j1", "-j4"}) {
        CommandResult run = run_in_memory({"tally", jobs, "--in", "big.txt"}, "x 10.0.5.7\ny 10.1.0.9\n",
                                          {{"big.txt", list}});
        EXPECT_EQ(run.standard_output, "1 10.0.5.0/24 entry5\n1 10.1.0.0/24 entry256\n") << jobs;
        EXPECT_EQ(run.exit_code, 0) << jobs;
    }
}

}  // namespace
}  // namespace netsift
