// The built program run as a child process: exact standard output bytes and exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace {

using netsift::testing::ChildOptions;
using netsift::testing::make_temporary_directory;
using netsift::testing::read_file;
using netsift::testing::run_child;

// Starts the built program as a child process for each table row and compares what it printed and
// how it exited. Tables of arguments and results mostly go through expect_runs; the class-range
// and fatal-error tests call run_child themselves, because they compare just the first line or
// need a working directory of their own. Three outcomes are pinned: a report with exit code 0, a
// message with 2, and a fatal run-time error with 1.
const std::string usage = "usage netsift nnn.nnn.nnn.nnn /nn | nnn.nnn.nnn.nnn ";
const std::string bad_address = "expected an IP address or mask nnn.nnn.nnn.nnn";
// Expected both for a group of five digits and for an address and mask that each have five groups.
// The closing blank is part of the text.
const std::string long_list = "expected an IP address nnn.nnn.nnn.nnn /nn ";
const std::string bad_prefix = " /nn prefix must be 30 or less";
const std::string bad_mask_value = "valid mask values are 0,128,192,224,240,248,252,254,255";
const std::string holes_in_mask = "mask bits must be contiguous ones from the left";

// A /26 mask leaves 6 host bits, so blocks are 64 addresses long: 77 falls in 64 to 127, which
// gives hosts 65 to 126, 62 in all. Each line opens with its line break and none follows the last.
const std::string worked_example =
    "\r\nClass=C"
    "\r\nip   = 192.168. 10. 77 "
    "\r\nsm   = 255.255.255.192 / 26 "
    "\r\nnet  = 192.168. 10. 64 "
    "\r\nfirst= 192.168. 10. 65 "
    "\r\nlast = 192.168. 10.126 "
    "\r\nbcast= 192.168. 10.127 "
    "\r\navailable hosts=    62 ";

struct Case {
    std::vector<std::string> arguments;
    std::string standard_output;
    int exit_code;
};

// Each row gets a fresh process, and a failed EXPECT does not leave the loop, so the remaining
// rows still run.
void expect_runs(const std::vector<Case>& cases) {
    for (const Case& row : cases) {
        const auto result = run_child(NETSIFT_BINARY, row.arguments);
        std::string shown;
        // The brackets keep an empty argument visible, as [], in a failure message.
        for (const std::string& argument : row.arguments) shown += " [" + argument + "]";
        EXPECT_EQ(result.standard_output, row.standard_output) << shown;
        EXPECT_EQ(result.exit_code, row.exit_code) << shown;
    }
}

// With /00 all 32 bits are host bits, so the count is 2^32 - 2 = 4294967294, which a signed 32-bit
// number could not hold.
TEST(Binary, Reports) {
    expect_runs({
        {{"192.168.10.77", "/26"}, worked_example, 0},
        {{"192.168.10.77", "255.255.255.192"}, worked_example, 0},
        {{"192.168.10.77", "/26", "ignored"}, worked_example, 0},
        {{"10.1.2.3", "/00"},
         "\r\nClass=A\r\nip   =  10.  1.  2.  3 \r\nsm   =   0.  0.  0.  0 /  0 "
         "\r\nnet  =   0.  0.  0.  0 \r\nfirst=   0.  0.  0.  1 \r\nlast = 255.255.255.254 "
         "\r\nbcast= 255.255.255.255 \r\navailable hosts= 4294967294 ",
         0},
        {{"10.1.2.3", "/01"},
         "\r\nClass=A\r\nip   =  10.  1.  2.  3 \r\nsm   = 128.  0.  0.  0 /  1 "
         "\r\nnet  =   0.  0.  0.  0 \r\nfirst=   0.  0.  0.  1 \r\nlast = 127.255.255.254 "
         "\r\nbcast= 127.255.255.255 \r\navailable hosts= 2147483646 ",
         0},
        {{"10.1.2.3", "/08"},
         "\r\nClass=A\r\nip   =  10.  1.  2.  3 \r\nsm   = 255.  0.  0.  0 /  8 "
         "\r\nnet  =  10.  0.  0.  0 \r\nfirst=  10.  0.  0.  1 \r\nlast =  10.255.255.254 "
         "\r\nbcast=  10.255.255.255 \r\navailable hosts= 16777214 ",
         0},
        {{"127.0.0.1", "/08"},
         "\r\nClass=loop\r\nip   = 127.  0.  0.  1 \r\nsm   = 255.  0.  0.  0 /  8 "
         "\r\nnet  = 127.  0.  0.  0 \r\nfirst= 127.  0.  0.  1 \r\nlast = 127.255.255.254 "
         "\r\nbcast= 127.255.255.255 \r\navailable hosts= 16777214 ",
         0},
        {{"172.16.5.6", "255.255.255.252"},
         "\r\nClass=B\r\nip   = 172. 16.  5.  6 \r\nsm   = 255.255.255.252 / 30 "
         "\r\nnet  = 172. 16.  5.  4 \r\nfirst= 172. 16.  5.  5 \r\nlast = 172. 16.  5.  6 "
         "\r\nbcast= 172. 16.  5.  7 \r\navailable hosts=     2 ",
         0},
        // The first octet 240 lies in no class range.
        {{"240.1.2.3", "/16"},
         "\r\nClass=none\r\nip   = 240.  1.  2.  3 \r\nsm   = 255.255.  0.  0 / 16 "
         "\r\nnet  = 240.  1.  0.  0 \r\nfirst= 240.  1.  0.  1 \r\nlast = 240.  1.255.254 "
         "\r\nbcast= 240.  1.255.255 \r\navailable hosts= 65534 ",
         0},
    });
}

// The closing line break in class_line makes the comparison cover the whole class word; the rest
// of the report is not looked at.
TEST(Binary, LastValueOfEachClassRange) {
    const struct {
        std::string address, class_line;
    } cases[] = {
        {"0.1.2.3", "\r\nClass=none\r\n"},  {"126.1.2.3", "\r\nClass=A\r\n"},
        {"191.1.2.3", "\r\nClass=B\r\n"},   {"223.1.2.3", "\r\nClass=C\r\n"},
        {"239.1.2.3", "\r\nClass=D\r\n"},   {"255.1.2.3", "\r\nClass=none\r\n"},
    };
    for (const auto& row : cases) {
        const auto result = run_child(NETSIFT_BINARY, {row.address, "/24"});
        // Output shorter than class_line makes substr return what there is, so the row fails
        // instead of throwing.
        EXPECT_EQ(result.standard_output.substr(0, row.class_line.size()), row.class_line) << row.address;
        EXPECT_EQ(result.exit_code, 0) << row.address;
    }
}

// 999 has no slash, yet its three characters are read as a prefix, which is then above 30.
TEST(Binary, EveryMessageEndsWithExitCodeTwo) {
    expect_runs({
        {{}, usage, 2},
        {{"192.168.10.77"}, usage, 2},
        {{"1.2.3", "/24"}, bad_address, 2},
        {{"1.2.3.x", "/24"}, bad_address, 2},
        {{"", "/24"}, bad_address, 2},
        {{"10000.1.1.1", "/24"}, long_list, 2},
        {{"1.2.3.4", "/31"}, bad_prefix, 2},
        {{"1.2.3.4", "999"}, bad_prefix, 2},
        {{"1.2.3.4", "/8"}, bad_address, 2},  // two characters: read as a dotted mask
        {{"1.2.3.4", "255.255.255.1"}, bad_mask_value, 2},
    });
}

// The reader lets groups of up to four digits through, so 256 and 1000 are caught by a separate
// range check; 10000 is stopped before that.
TEST(Binary, GroupsAboveTwoHundredFiftyFiveAreNoAddress) {
    expect_runs({
        {{"256.1.1.1", "/24"}, bad_address, 2},
        {{"1.2.3.1000", "/24"}, bad_address, 2},
        {{"300.1.1.1", "255.0.0.0"}, bad_address, 2},
        // Checked before the second argument is read.
        {{"300.1.1.1", "/99"}, bad_address, 2},
        {{"1000.1.1.1", "255.255.255.1"}, bad_address, 2},
        // A fifth group counts too, ahead of the length test of the fatal error.
        {{"1.2.3.4.300", "/24"}, bad_address, 2},
        // The reader's own test comes first.
        {{"10000.1.1.1", "/99"}, long_list, 2},
    });
}

TEST(Binary, MasksWithHolesOrWithoutHosts) {
    expect_runs({
        {{"10.1.5.9", "255.0.255.0"}, holes_in_mask, 2},
        {{"10.1.5.9", "0.0.0.255"}, holes_in_mask, 2},
        {{"10.1.5.9", "255.128.255.0"}, holes_in_mask, 2},
        {{"192.168.1.7", "255.255.255.254"}, bad_prefix, 2},
        {{"192.168.1.7", "255.255.255.255"}, bad_prefix, 2},
    });
}

TEST(Binary, MessageOrder) {
    expect_runs({
        {{"1.2.3", "/31"}, bad_address, 2},           // the address before the prefix
        {{"12345.a.1.1", "/24"}, long_list, 2},       // the long group closes first
        {{"a.12345.1.1", "/24"}, bad_address, 2},     // no group closes after the letter
        {{"1.2.3.4", "10000.0.0.0"}, long_list, 2},   // the mask's own long group
        {{"1.2.3.4", "255.1.255.0"}, bad_mask_value, 2},  // values before holes
        {{"1.2.3.4", "254.255.255.255"}, holes_in_mask, 2},  // holes before the length
    });
}

TEST(Binary, FiveGroups) {
    // Equal lengths of five pass the AND and stop at the 32-bit conversion.
    expect_runs({{{"1.2.3.4.5", "255.255.255.0.0"}, long_list, 2}});

    // The message gives the address length, then the mask length. The final dot of "1.2.3.4."
    // closes an empty fifth group, hence 5 != 4.
    const struct {
        std::string address, mask, message;
    } fatal_cases[] = {
        {"1.2.3.4.5", "/24", "sequence lengths are not the same (5 != 4)"},
        {"1.2.3.4.", "/24", "sequence lengths are not the same (5 != 4)"},
        {"1.2.3.4", "255.255.255.0.7", "sequence lengths are not the same (4 != 5)"},
    };
    for (const auto& row : fatal_cases) {
        ChildOptions options;
        // The fatal error writes qv.err into the working directory; a directory per row keeps one
        // row from reading another's file.
        options.working_directory = make_temporary_directory();
        const auto result = run_child(NETSIFT_BINARY, {row.address, row.mask}, options);
        EXPECT_EQ(result.exit_code, 1) << row.address << " " << row.mask;
        EXPECT_EQ(result.standard_output, "");  // no report line was written
        EXPECT_NE(result.standard_error.find("Fatal run-time error:"), std::string::npos);
        EXPECT_NE(result.standard_error.find(row.message), std::string::npos);
        EXPECT_EQ(read_file(options.working_directory + "/qv.err"),
                  "Fatal run-time error:\r\n" + row.message + "\r\n");
        // Still reached after a failed EXPECT, which does not return from the test.
        std::filesystem::remove_all(options.working_directory);
    }
}

}  // namespace
