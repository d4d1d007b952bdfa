// map in-process: the option errors and their messages, the readers of the option values,
// and what becomes of the picture when an input or the output fails. Where the pixels
// land is tested on the real program's PNG beside a reference in Python (map_test.py).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/packet_addresses.h"
#include "commands/map/map_options.h"
#include "tests/support/capture_builder.h"
#include "tests/support/command_harness.h"

namespace netsift {
namespace {

using namespace testing;

// Eight bytes with no NUL among them, so the view made from the literal holds the whole signature
// and can be compared with the first eight bytes of a picture.
constexpr std::string_view png_signature = "\x89PNG\r\n\x1a\n";

// The picture's width and height from its header.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::string& png) {
    // PNG stores its numbers high byte first, so each step moves what is read so far up by eight
    // bits: the bytes 0, 0, 4, 16 give 4 * 256 + 16 = 1040. The cast matters where char is signed:
    // a byte of 128 or more would otherwise widen to a negative number and set the bits above it.
    auto number = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(png[at + i]);
        return value;
    };
    // Before the width come 8 bytes of signature, 4 of chunk length and 4 of chunk type, hence 16,
    // and the height follows at 20. The string must hold at least 24 bytes, since operator[]
    // checks no bounds.
    return {number(16), number(20)};
}

TEST(Map, OptionErrorsAreUsageErrors) {
    // The upper limit is 2^128, the number of addresses in the whole IPv6 space; the case one
    // above it is refused.
    constexpr const char* max_range = "is not a whole number from 1 to 340282366920938463463374607431768211456";
    // A size out of range and a size in range that is no power of two get different messages. A
    // network needs at least one address a pixel: a 1024 map has 2^10 * 2^10 = 2^20 pixels, so a
    // /24 with 2^8 addresses is too small. Over all of IPv4 such a pixel stands for 2^32 / 2^20 =
    // 2^12 addresses, a /20; a /19 block is then only two pixels, short of the 2 x 2 a grid needs.
    struct Case {
        std::vector<std::string> arguments;
        std::string message;  // the first line on standard error
    } cases[] = {
        {{"map", "in.txt"}, "netsift: map: missing operand -o OUT.png"},
        {{"map", "--size", "1000", "-o", "m.png"}, "netsift: map: --size: 1000 is not a power of two from 16 to 4096"},
        {{"map", "--size", "8192", "-o", "m.png"}, "netsift: map: --size: '8192' is not a whole number from 16 to 4096"},
        {{"map", "--size", "8", "-o", "m.png"}, "netsift: map: --size: '8' is not a whole number from 16 to 4096"},
        {{"map", "--size", "1k", "-o", "m.png"}, "netsift: map: --size: '1k' is not a whole number from 16 to 4096"},
        {{"map", "--size=", "-o", "m.png"}, "netsift: map: --size: '' is not a whole number from 16 to 4096"},
        {{"map", "--net", "10.0.0.0/24", "-o", "m.png"},
         "netsift: map: --net: 10.0.0.0/24 holds 2^8 addresses, fewer than the 2^20 pixels of a 1024 map"},
        {{"map", "--net", "10.0.0.0/9", "--size", "4096", "-o", "m.png"},
         "netsift: map: --net: 10.0.0.0/9 holds 2^23 addresses, fewer than the 2^24 pixels of a 4096 map"},
        {{"map", "--net", "2001:db8::/121", "--size", "16", "-o", "m.png"},
         "netsift: map: --net: 2001:db8::/121 holds 2^7 addresses, fewer than the 2^8 pixels of a 16 map"},
        {{"map", "--net", "300.0.0.0/8", "-o", "m.png"}, "netsift: map: --net: 300 is above 255"},
        {{"map", "--net", "10.0.0.0/33", "-o", "m.png"}, "netsift: map: --net: prefix length 33 is above 32"},
        {{"map", "--max", "0", "-o", "m.png"}, std::string("netsift: map: --max: '0' ") + max_range},
        {{"map", "--max", "-5", "-o", "m.png"}, std::string("netsift: map: --max: '-5' ") + max_range},
        {{"map", "--max", "340282366920938463463374607431768211457", "-o", "m.png"},
         std::string("netsift: map: --max: '340282366920938463463374607431768211457' ") + max_range},
        {{"map", "--grid", "8", "-o", "m.png"}, "netsift: map: --grid: 8 is neither /PREFIX nor none"},
        {{"map", "--grid", "/19", "-o", "m.png"},
         "netsift: map: --grid: /19 gives blocks smaller than 2 x 2 pixels (one /20 a pixel)"},
        {{"map", "--net", "10.0.0.0/8", "--grid", "/7", "-o", "m.png"},
         "netsift: map: --grid: /7 is larger than the network 10.0.0.0/8"},
        {{"map", "--grid", "/33", "-o", "m.png"}, "netsift: map: --grid: prefix length 33 is above 32"},
        {{"map", "--frobnicate", "-o", "m.png"}, "netsift: map: unknown option --frobnicate"},
    };
    for (const Case& c : cases) {
        // Fresh files for each case, so that an m.png found below can only come from this run.
        MemoryFiles files;
        CommandResult run = run_in_memory(files, c.arguments);
        std::string shown = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(run.exit_code, 2) << shown;
        // Only the first line is compared, as the hint follows it on a line of its own. Without a
        // line feed find gives npos and the whole text is compared.
        EXPECT_EQ(run.standard_error.substr(0, run.standard_error.find('\n')), c.message) << shown;
        EXPECT_NE(run.standard_error.find("Try 'netsift map --help'."), std::string::npos) << shown;
        EXPECT_EQ(files.files.count("m.png"), 0u) << "no picture after a usage error: " << shown;
    }
}

TEST(Map, OptionValueReaders) {
    // The reader hands back the power of two, not the size: 1024 gives 10. Leading zeros are
    // accepted, while a sign, a trailing space and an empty text are refused, and a number too
    // long for 64 bits is refused rather than wrapped into the range.
    struct SizeCase {
        const char* text;
        int order;  // -1: refused
    } sizes[] = {{"16", 4}, {"32", 5}, {"1024", 10}, {"4096", 12}, {"15", -1}, {"17", -1}, {"2048 ", -1},
                 {"+16", -1}, {"65536", -1}, {"0", -1}, {"", -1}, {"4096000000000000000000", -1},
                 {"01024", 10}, {"00016", 4}};
    for (const SizeCase& c : sizes) {
        // Accepted orders start at 4, so a reader that returned true without setting the order
        // would leave -1 here and fail the comparison below.
        int order = -1;
        ReadProblem problem;
        EXPECT_EQ(read_map_size(c.text, order, problem), c.order >= 0) << c.text;
        if (c.order >= 0) {
            EXPECT_EQ(order, c.order) << c.text;
        }
    }
    // 0 can mark a refusal because the option itself refuses 0. A double keeps 53 significant
    // bits: 2^64 and 2^128 are held exactly, while 2^128 - 1 rounds to 2^128, both in the literal
    // and in the value expected from the reader. Only digits count as a number, so 1.5 and 1e6 are
    // refused.
    struct TopCase {
        const char* text;
        double top;  // 0: refused
    } tops[] = {{"1", 1}, {"4096", 4096}, {"18446744073709551616", 18446744073709551616.0},
                {"340282366920938463463374607431768211456", 340282366920938463463374607431768211456.0},
                {"340282366920938463463374607431768211455", 340282366920938463463374607431768211455.0},
                {"0", 0}, {"00", 0}, {"1.5", 0}, {"1e6", 0}, {"9999999999999999999999999999999999999999", 0},
                {"0340282366920938463463374607431768211456", 340282366920938463463374607431768211456.0}, {"007", 7}};
    for (const TopCase& c : tops) {
        double top = 0;
        ReadProblem problem;
        EXPECT_EQ(read_scale_top(c.text, top, problem), c.top > 0) << c.text;
        if (c.top > 0) {
            // Compared exactly, with no tolerance: the reader must arrive at the same double as
            // the compiler does for the literal.
            EXPECT_EQ(top, c.top) << c.text;
        }
    }
    // -1 already means that no grid is drawn, so a refusal needs another mark, -2. The family
    // decides the limit: /64 is read for IPv6 and refused for IPv4. The word none is matched with
    // its case.
    struct GridCase {
        const char* text;
        Family family;
        int prefix;  // -2: refused
    } grids[] = {{"/8", Family::ipv4, 8}, {"/0", Family::ipv4, 0}, {"none", Family::ipv4, -1},
                 {"/64", Family::ipv6, 64}, {"/64", Family::ipv4, -2}, {"/", Family::ipv4, -2},
                 {"/08", Family::ipv4, 8}, {"None", Family::ipv4, -2}, {"", Family::ipv4, -2}};
    for (const GridCase& c : grids) {
        int prefix = -2;
        ReadProblem problem;
        EXPECT_EQ(read_grid_prefix(c.text, c.family, prefix, problem), c.prefix != -2) << c.text;
        if (c.prefix != -2) {
            EXPECT_EQ(prefix, c.prefix) << c.text;
        }
    }
}

// The picture is larger than the map by 16 pixels in width and 78 in height: 1024 gives 1040 x
// 1102 and 4096 gives 4112 x 4174. The 16 map keeps the 78 (16 + 78 = 94) but is 480 wide instead
// of 32, so a small map does not shrink the width with it.
TEST(Map, EmptyInputIsAPictureOfTheRightSize) {
    struct Case {
        std::vector<std::string> arguments;
        std::uint32_t width, height;
    } cases[] = {
        {{"map", "-o", "m.png"}, 1040, 1102},
        {{"map", "--size", "16", "-o", "m.png"}, 480, 94},
        {{"map", "--lists", "--size", "4096", "--net", "10.0.0.0/8", "-o", "m.png"}, 4112, 4174},
    };
    for (const Case& c : cases) {
        MemoryFiles files;
        CommandResult run = run_in_memory(files, c.arguments);
        std::string shown = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(run.exit_code, 0) << shown << run.standard_error;
        EXPECT_EQ(run.standard_error, "") << shown;
        // If the run wrote no m.png, operator[] makes an empty entry, and the signature check then
        // fails instead of the lookup.
        const std::string& png = files.files["m.png"];
        // ASSERT and not EXPECT: png_size reads up to byte 23, so the test must stop here when the
        // text is no picture.
        ASSERT_EQ(png.substr(0, 8), png_signature) << shown;
        EXPECT_EQ(png_size(png), std::make_pair(c.width, c.height)) << shown;
    }
}

// Two outcomes are told apart. A file that cannot be read or written ends with 1 and no picture,
// as one drawn from part of the input would look complete. A bad line in a list ends with 2, yet
// the picture of the remaining lines is written.
TEST(Map, InputsThatFailLeaveNoPicture) {
    struct Case {
        std::vector<std::string> arguments;
        std::string standard_error;
        int exit_code;
        bool written;
        const char* fault;
    } cases[] = {
        {{"map", "missing.log", "-o", "m.png"}, "netsift: missing.log: No such file or directory\n", 1, false,
         "an unreadable input would give a picture of part of the text"},
        {{"map", "a.log", "broken.log", "-o", "m.png"}, "netsift: broken.log: Input/output error\n", 1, false,
         "a read that fails half way"},
        {{"map", "a.log", "--diff", "missing.log", "-o", "m.png"},
         "netsift: missing.log: No such file or directory\n", 1, false, "an unreadable old side"},
        {{"map", "a.log", "--outline", "missing.txt", "-o", "m.png"},
         "netsift: missing.txt: No such file or directory\n", 1, false, "an unreadable outline list"},
        {{"map", "--lists", "list.txt", "-o", "m.png"}, "netsift: list.txt:2: not an address\n", 2, true,
         "a bad line is told and skipped, as merge does"},
        {{"map", "a.log", "-o", "locked.png"}, "netsift: locked.png: Permission denied\n", 1, false,
         "a picture that cannot be written"},
    };
    for (const Case& c : cases) {
        MemoryFiles files;
        // The second line of list.txt is the bad one, which the message names as list.txt:2; its
        // first line is good, so there is still something to draw.
        files.files = {{"a.log", "from 10.0.0.1 to 10.0.0.2\n"}, {"list.txt", "10.0.0.0/8\nx\n"}};
        files.read_errors = {{"broken.log", "Input/output error"}};
        files.write_errors = {{"locked.png", "Permission denied"}};
        CommandResult run = run_in_memory(files, c.arguments);
        EXPECT_EQ(run.standard_error, c.standard_error) << c.fault;
        EXPECT_EQ(run.exit_code, c.exit_code) << c.fault;
        EXPECT_EQ(files.files.count("m.png"), c.written ? 1u : 0u) << c.fault;
    }
}

TEST(Map, PictureToStandardOutput) {
    CommandResult run = run_in_memory({"map", "--size", "16", "-o", "-"}, "10.0.0.1\n");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.standard_output.substr(0, 8), png_signature);
    // The same size as the empty 16 map has above: the picture's measures do not depend on what
    // the input holds.
    EXPECT_EQ(png_size(run.standard_output), std::make_pair(480u, 94u));
}

// A capture is drawn as the text of its packets' addresses would be: both of each, or the
// one asked for; by bytes the same pixels are lit, to other heights.
TEST(Map, CapturesAreDrawnAsTheirAddresses) {
    using namespace netsift::testing;
    PcapFile capture(link_types::ethernet);
    capture.record(ethernet_frame(ethertype_ipv4, ipv4_packet("10.0.0.1", "10.200.0.5", 400)))
        .record(ethernet_frame(ethertype_ipv4, ipv4_packet("10.0.0.1", "10.77.0.9")))
        .record(ethernet_frame(ethertype_arp, std::string(28, 'a')));
    auto picture = [&](std::vector<std::string> options, const std::string& input) {
        std::vector<std::string> arguments = {"map", "--net", "10.0.0.0/8", "--size", "16", "-o", "-"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return run_in_memory(arguments, input);
    };
    CommandResult packets = picture({}, capture.bytes());
    EXPECT_EQ(packets.exit_code, 0);
    EXPECT_EQ(packets.standard_error, "netsift: standard input: 1 packet not counted: not IPv4 or IPv6, or captured "
                                      "too short for their addresses\n");
    EXPECT_TRUE(packets.standard_output == picture({}, "10.0.0.1 10.200.0.5\n10.0.0.1 10.77.0.9\n").standard_output);
    EXPECT_TRUE(picture({"--dst"}, capture.bytes()).standard_output ==
                picture({}, "10.200.0.5\n10.77.0.9\n").standard_output);
    CommandResult bytes = picture({"--bytes"}, capture.bytes());
    EXPECT_EQ(bytes.exit_code, 0);
    EXPECT_FALSE(bytes.standard_output == packets.standard_output);
    // Choosing a side has no meaning for text, so --src on it is an error with exit code 2, not an
    // option quietly ignored.
    CommandResult text = picture({"--src"}, "10.0.0.1\n");
    EXPECT_EQ(text.standard_error, "netsift: standard input: not a capture, and --src counts the packets of captures\n");
    EXPECT_EQ(text.exit_code, 2);
}

// An outline keeps the label of its own entry however many entries come before it: past
// 2^16 a set's builder sorts and joins what it holds, which would hand the outlines inside
// the map the labels of the entries before them.
TEST(Map, OutlinesOfLongListsKeepTheirLabels) {
    const std::string outlined = "10.0.0.0/12 ; alpha\n10.128.0.0/10 ; beta\n";
    // 70000 passes 2^16 once, near the end of the list; 600000 is more than nine times 2^16, so
    // the entries pass that mark many times over.
    for (std::uint32_t fillers : {70000u, 600000u}) {
        // /24s from 11.0.0.0, outside the map, in a shuffled order, with one outline past
        // the first 2^16 entries and one at the end.
        std::string list;
        for (std::uint32_t line = 0; line < fillers; ++line) {
            std::uint32_t first = (11u << 24) + ((line * 40507u) % fillers) * 256;
            list += std::to_string(first >> 24) + "." + std::to_string(first >> 16 & 255) + "." +
                    std::to_string(first >> 8 & 255) + ".0/24 ; filler\n";
            // Lines count from 0, so 65537 fillers stand before this entry. Both list lengths
            // reach it.
            if (line == 65536) list += "10.0.0.0/12 ; alpha\n";
        }
        list += "10.128.0.0/10 ; beta\n";
        std::vector<std::string> pictures;
        // The long list is drawn first and the two outlines alone second, so pictures[1] is what
        // pictures[0] must equal.
        for (const std::string& outlines : {list, outlined}) {
            MemoryFiles files;
            files.files = {{"empty.log", ""}, {"outlines.txt", outlines}};
            // The input is empty and the grid is off, so no lit pixel or grid line covers a
            // difference in the outlines and their labels.
            CommandResult run = run_in_memory(files, {"map", "--net", "10.0.0.0/8", "--size", "256", "--grid", "none",
                                                      "--outline", "outlines.txt", "-o", "-", "empty.log"});
            EXPECT_EQ(run.exit_code, 0) << fillers;
            EXPECT_EQ(run.standard_error, "") << fillers;
            pictures.push_back(run.standard_output);
        }
        EXPECT_TRUE(pictures[0] == pictures[1]) << fillers << " entries before the outlines";
    }
}

}  // namespace
}  // namespace netsift
