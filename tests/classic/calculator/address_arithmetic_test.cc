// Class lookup and the address arithmetic, case by case.
#include "classic/calculator/address_arithmetic.h"

#include <gtest/gtest.h>

#include "tests/classic/calculator/calculator_test_run.h"

namespace netsift {
namespace {

using testing::stop_of;

// Runs the octet functions over tables of inputs and results, and their fatal cases through
// stop_of, which gives back the exit code, the output and the files written. Octets are 64-bit
// numbers that may lie outside 0 to 255, and several rows fix what happens to such values. This
// text, with its trailing space, is the message for a list too long to take.
const std::string long_list_message_text = "expected an IP address nnn.nnn.nnn.nnn /nn ";

TEST(Arithmetic, ReverseOctetsOfUpToFourElements) {
    const struct {
        OctetList given, reversed;
    } cases[] = {
        {{1, 2, 3, 4}, {4, 3, 2, 1}},
        {{1, 2, 3}, {3, 2, 1}},
        {{7}, {7}},
        {{}, {}},
    };
    for (const auto& row : cases) {
        const OctetList given = row.given;
        EXPECT_EQ(reverse_octets(given), row.reversed);
        EXPECT_EQ(given, row.given);  // the list given is left as it was
    }
}

// A list that is too long ends the run with code 2 and a message on standard output, unlike the
// code 1 and error file of and_octets.
TEST(Arithmetic, ReverseOctetsRejectsFiveElements) {
    const auto stopped = stop_of([] { reverse_octets({1, 2, 3, 4, 5}); });
    EXPECT_EQ(stopped.exit_code, 2);
    EXPECT_EQ(stopped.standard_output, long_list_message_text);
}

// Each pair of rows sits on either side of a change of class, such as 126 and 127. 0 and
// everything tried from 240 up have no class, which is an empty result and not an error.
TEST(Arithmetic, ClassOnBothSidesOfEveryBoundary) {
    const struct {
        std::int64_t first_octet;
        std::optional<ClassEntry> expected;
    } cases[] = {
        {0, std::nullopt},   {1, "A"},   {126, "A"}, {127, "loop"}, {128, "B"},
        {191, "B"},          {192, "C"}, {223, "C"}, {224, "D"},    {239, "D"},
        {240, std::nullopt}, {255, std::nullopt},
        {300, std::nullopt},  // a group above 255, which the address reader lets through
    };
    for (const auto& row : cases) {
        EXPECT_EQ(address_class({row.first_octet, 1, 2, 3}), row.expected) << row.first_octet;
    }
    EXPECT_EQ(address_class({10, 999, 999, 999}), "A");  // only the first octet counts
}

// Works element by element, for any equal lengths. 300 is 256 + 44, so a mask of 255 leaves 44; 16
// under a mask of 240 stays 16.
TEST(Arithmetic, AndOctets) {
    const struct {
        OctetList address, mask, network;
    } cases[] = {
        {{192, 168, 1, 77}, {255, 255, 255, 0}, {192, 168, 1, 0}},
        {{172, 16, 5, 4}, {255, 240, 0, 0}, {172, 16, 0, 0}},
        {{300, 1, 1, 1}, {255, 0, 0, 0}, {44, 0, 0, 0}},  // the bits the mask lets through
        {{1, 2, 3, 4, 5}, {255, 255, 255, 0, 0}, {1, 2, 3, 0, 0}},
    };
    for (const auto& row : cases) EXPECT_EQ(and_octets(row.address, row.mask), row.network);
}

// The two lengths are reported in the order of the arguments, and nothing goes to standard output.
TEST(Arithmetic, AndOctetsOfDifferentLengthsIsAFatalError) {
    const auto stopped = stop_of([] { and_octets({1, 2, 3, 4, 5}, {255, 255, 255, 0}); });
    EXPECT_EQ(stopped.exit_code, 1);
    EXPECT_EQ(stopped.files.at("qv.err"),
              "Fatal run-time error:\r\nsequence lengths are not the same (5 != 4)\r\n");
    EXPECT_EQ(stopped.standard_output, "");
}

TEST(Arithmetic, NextAddressCarries) {
    const struct {
        OctetList network, next;
    } cases[] = {
        {{192, 168, 1, 0}, {192, 168, 1, 1}},
        {{10, 0, 0, 255}, {10, 0, 1, 0}},
        {{10, 255, 255, 255}, {11, 0, 0, 0}},
        {{255, 255, 255, 255}, {256, 0, 0, 0}},  // no carry test on the first octet
        {{1, 2, 3, 0, 0}, {1, 2, 3, 1, 0}},      // elements after the fourth are copied
    };
    for (const auto& row : cases) {
        const OctetList network = row.network;
        EXPECT_EQ(next_address(network), row.next);
        EXPECT_EQ(network, row.network);
    }
}

TEST(Arithmetic, OffsetAddress) {
    // The offset is added to the address as one number, so it carries across octets: 2^24 - 2 is
    // 255 * 65536 + 255 * 256 + 254, giving 10.255.255.254.
    const struct {
        OctetList network;
        std::int64_t offset;
        OctetList result;
    } cases[] = {
        {{192, 168, 1, 0}, 254, {192, 168, 1, 254}},
        {{10, 0, 0, 0}, (std::int64_t{1} << 24) - 2, {10, 255, 255, 254}},
        {{0, 0, 0, 0}, 4294967294, {255, 255, 255, 254}},
        {{0, 0, 0, 0}, 4294967295, {255, 255, 255, 255}},  // above 2^31: no sign trouble
        {{10, 1, 2, 3}, -1, {10, 1, 2, 2}},
        {{192, 168, 1, 4}, 0, {192, 168, 1, 4}},
        {{0, 0, 0, 0}, -1, {-1, -1, -1, -1}},  // no 256 is added to a negative remainder
    };
    for (const auto& row : cases) EXPECT_EQ(offset_address(row.network, row.offset), row.result);
}

TEST(Arithmetic, OffsetAddressOfFiveElementsIsRejected) {
    const auto stopped = stop_of([] { offset_address({1, 2, 3, 0, 0}, 254); });
    EXPECT_EQ(stopped.exit_code, 2);
    EXPECT_EQ(stopped.standard_output, long_list_message_text);
}

// The first element is the lowest byte, the reverse of how an address is written, so {0, 0, 0, 1}
// is 2^24. Only the low eight bits of each element count: 300 gives 44 and -1 gives 255.
TEST(Arithmetic, OctetsToNumberTakesLowBytesLeastSignificantFirst) {
    clear_scratch();
    const struct {
        OctetList bytes;
        std::int64_t value;
    } cases[] = {
        {{255, 255, 255, 255}, 4294967295},
        {{1, 0, 0, 0}, 1},
        {{0, 0, 0, 1}, std::int64_t{1} << 24},
        {{300, 0, 0, 0}, 44},
        {{-1, 0, 0, 0}, 255},
    };
    for (const auto& row : cases) EXPECT_EQ(octets_to_number(row.bytes), row.value);
}

TEST(Arithmetic, NumberToOctets) {
    // Bytes come out lowest first. Negative values keep their sign in each element: -256 has a low
    // byte of 0, and the parts above it are -1 and not 255.
    const struct {
        std::int64_t value;
        OctetList bytes;
    } cases[] = {
        {0, {0, 0, 0, 0}},
        {0x0A010203, {3, 2, 1, 10}},
        {4294967295, {255, 255, 255, 255}},
        {std::int64_t{1} << 32, {0, 0, 0, 0}},  // bits above 31 are dropped
        {(std::int64_t{1} << 32) + 1, {1, 0, 0, 0}},
        {-1, {-1, -1, -1, -1}},
        {-256, {0, -1, -1, -1}},
    };
    for (const auto& row : cases) EXPECT_EQ(number_to_octets(row.value), row.bytes) << row.value;
}

// The size is 2 to the power of 32 minus the prefix length, so /24 gives 2^8 = 256 and /32 a
// single address.
TEST(Arithmetic, BlockSizeIsExactForEveryPrefixLength) {
    const struct {
        std::int64_t prefix_length, block;
    } cases[] = {
        {0, 4294967296},  // does not fit in 32 bits
        {1, 2147483648}, {24, 256}, {30, 4}, {31, 2}, {32, 1},
    };
    for (const auto& row : cases) EXPECT_EQ(block_size(row.prefix_length), row.block);
}

}  // namespace
}  // namespace netsift
