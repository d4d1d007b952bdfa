// The readers of the address, the prefix form and the mask form, case by case.
#include "classic/calculator/readers.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/classic/calculator/calculator_test_run.h"

namespace netsift {
namespace {

using testing::stop_of;

const std::string address_message_text = "expected an IP address or mask nnn.nnn.nnn.nnn";
const std::string long_list_message_text = "expected an IP address nnn.nnn.nnn.nnn /nn ";
const std::string prefix_message_text = " /nn prefix must be 30 or less";
const std::string mask_values_message_text = "valid mask values are 0,128,192,224,240,248,252,254,255";
const std::string contiguous_message_text = "mask bits must be contiguous ones from the left";

// What a reader wrote when it rejected the text; every rejection ends with exit code 2.
template <typename Reader>
std::string rejection_by(Reader reader, const std::string& text) {
    const auto stopped = stop_of([&] { reader(text); });
    EXPECT_EQ(stopped.exit_code, 2) << text;
    return stopped.standard_output;
}

TEST(ReadAddress, Groups) {
    const struct {
        std::string text;
        OctetList groups;
    } cases[] = {
        {"10.0.0.1", {10, 0, 0, 1}},
        {"010.001.000.009", {10, 1, 0, 9}},  // leading zeros are decimal, not octal
        {"10..0.1", {10, 0, 0, 1}},          // an empty group counts as 0
        {"...", {0, 0, 0, 0}},
        {"1.2.3.4.", {1, 2, 3, 4, 0}},  // five groups pass the reader
        {"1000.1.1.1", {1000, 1, 1, 1}},
        {"9999.0.0.0", {9999, 0, 0, 0}},
    };
    for (const auto& row : cases) EXPECT_EQ(read_address(row.text), row.groups) << row.text;
}

TEST(ReadAddress, Rejections) {
    const struct {
        std::string text, message;
    } cases[] = {
        {"1.2.3", address_message_text},
        {"1.2.3.x", address_message_text},
        {" 1.2.3.4", address_message_text},
        {"", address_message_text},
        {"/8", address_message_text},
        {"10000.1.1.1", long_list_message_text},
        // The long group is closed before the invalid character is met.
        {"12345.a.1.1", long_list_message_text},
        // After an invalid character no group is closed, so the long one never is.
        {"a.12345.1.1", address_message_text},
        // A long last group is closed before the dots are counted.
        {"1.12345", long_list_message_text},
    };
    for (const auto& row : cases) EXPECT_EQ(rejection_by(read_address, row.text), row.message) << row.text;
}

TEST(DigitsValue, FromMostSignificantFirst) {
    EXPECT_EQ(digits_value({}), 0);
    EXPECT_EQ(digits_value({0, 0, 7}), 7);
    EXPECT_EQ(digits_value({9, 9, 9, 9}), 9999);
    const auto stopped = stop_of([] { digits_value({1, 0, 0, 0, 0}); });
    EXPECT_EQ(stopped.exit_code, 2);
    EXPECT_EQ(stopped.standard_output, long_list_message_text);
}

TEST(ReadPrefix, Masks) {
    const struct {
        std::string text;
        OctetList mask;
        std::int64_t prefix_length;
    } cases[] = {
        {"/24", {255, 255, 255, 0}, 24},   {"/08", {255, 0, 0, 0}, 8},
        {"/16", {255, 255, 0, 0}, 16},     {"/25", {255, 255, 255, 128}, 25},
        {"/30", {255, 255, 255, 252}, 30}, {"/01", {128, 0, 0, 0}, 1},
        {"/00", {0, 0, 0, 0}, 0},
        {"/ab", {0, 0, 0, 0}, 0},  // no digits at all
        {"x/y", {0, 0, 0, 0}, 0},
        {"2/4", {255, 255, 255, 0}, 24},  // a slash is passed over wherever it stands
        {"024", {255, 255, 255, 0}, 24},
        {"1.2", {255, 240, 0, 0}, 12},
    };
    for (const auto& row : cases) {
        const SubnetMask subnet = read_prefix(row.text);
        EXPECT_EQ(subnet.mask, row.mask) << row.text;
        EXPECT_EQ(subnet.prefix_length, row.prefix_length) << row.text;
    }
    EXPECT_EQ(rejection_by(read_prefix, "/31"), prefix_message_text);
    EXPECT_EQ(rejection_by(read_prefix, "999"), prefix_message_text);
}

TEST(MaskToPrefix, CountsOneBitsOfTheFirstFourOctets) {
    const struct {
        OctetList mask;
        std::int64_t prefix_length;
    } cases[] = {
        {{255, 255, 255, 0}, 24},
        {{255, 255, 255, 255}, 32},
        {{255, 255, 255, 254}, 31},
        {{0, 0, 0, 0}, 0},
        {{255, 0, 255, 0}, 16},  // holes are counted, not refused, here
        {{0, 0, 0, 255}, 8},
        {{255, 255, 255, 0, 7}, 24},  // the fifth group is left untested
    };
    for (const auto& row : cases) EXPECT_EQ(mask_to_prefix(row.mask), row.prefix_length);
    for (const OctetList& bad : {OctetList{255, 255, 255, 1}, OctetList{255, 255, 256, 0}}) {
        const auto stopped = stop_of([&] { mask_to_prefix(bad); });
        EXPECT_EQ(stopped.exit_code, 2);
        EXPECT_EQ(stopped.standard_output, mask_values_message_text);
    }
}

TEST(ReadMask, AcceptsContiguousMasksUpToThirty) {
    const struct {
        std::string text;
        OctetList mask;
        std::int64_t prefix_length;
    } cases[] = {
        {"255.255.255.0", {255, 255, 255, 0}, 24},
        {"0.0.0.0", {0, 0, 0, 0}, 0},
        {"255.255.255.252", {255, 255, 255, 252}, 30},
        {"255.255.255.0.7", {255, 255, 255, 0, 7}, 24},  // kept whole for the length test
    };
    for (const auto& row : cases) {
        const SubnetMask subnet = read_mask(row.text);
        EXPECT_EQ(subnet.mask, row.mask) << row.text;
        EXPECT_EQ(subnet.prefix_length, row.prefix_length) << row.text;
    }
}

TEST(ReadMask, RejectionsInTheirOrder) {
    const struct {
        std::string text, message;
    } cases[] = {
        {"255.255.255", address_message_text},
        {"255.255.255.1", mask_values_message_text},
        {"255.255.256.0", mask_values_message_text},
        {"255.0.255.0", contiguous_message_text},
        {"0.0.0.255", contiguous_message_text},
        {"255.128.255.0", contiguous_message_text},
        {"255.255.255.254", prefix_message_text},  // no usable host
        {"255.255.255.255", prefix_message_text},
        // Holes are reported before the prefix length: this one counts 31 bits.
        {"254.255.255.255", contiguous_message_text},
        // An octet outside the table is reported before any holes.
        {"255.1.255.0", mask_values_message_text},
    };
    for (const auto& row : cases) EXPECT_EQ(rejection_by(read_mask, row.text), row.message) << row.text;
}

TEST(WithinOctetRange, EveryGroupCounts) {
    EXPECT_TRUE(within_octet_range({255, 255, 255, 255}));
    EXPECT_TRUE(within_octet_range({0, 0, 0, 0}));
    EXPECT_FALSE(within_octet_range({256, 0, 0, 0}));
    EXPECT_FALSE(within_octet_range({1, 2, 3, 1000}));
    EXPECT_FALSE(within_octet_range({1, 2, 3, 4, 300}));
}

}  // namespace
}  // namespace netsift
