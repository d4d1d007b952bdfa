// The report's values, including masks that the readers no longer let through.
#include "classic/calculator/report.h"

#include <gtest/gtest.h>

#include "tests/classic/calculator/calculator_test_run.h"

namespace netsift {
namespace {

TEST(WorkOutReport, Values) {
    const struct {
        OctetList address, mask;
        std::int64_t prefix_length;
        OctetList network, first_host, last_host, broadcast;
        std::int64_t host_count;
    } cases[] = {
        {{192, 168, 10, 77}, {255, 255, 255, 192}, 26,
         {192, 168, 10, 64}, {192, 168, 10, 65}, {192, 168, 10, 126}, {192, 168, 10, 127}, 62},
        {{10, 1, 2, 3}, {0, 0, 0, 0}, 0,
         {0, 0, 0, 0}, {0, 0, 0, 1}, {255, 255, 255, 254}, {255, 255, 255, 255}, 4294967294},
        {{172, 16, 5, 4}, {255, 255, 0, 0}, 16,
         {172, 16, 0, 0}, {172, 16, 0, 1}, {172, 16, 255, 254}, {172, 16, 255, 255}, 65534},
        // Offsets by the block size alone: holes in the mask put the last host and the
        // broadcast outside the network.
        {{10, 1, 5, 9}, {255, 0, 255, 0}, 16,
         {10, 0, 5, 0}, {10, 0, 5, 1}, {10, 1, 4, 254}, {10, 1, 4, 255}, 65534},
        // Prefix lengths 31 and 32: the last host falls on and below the network.
        {{192, 168, 1, 7}, {255, 255, 255, 254}, 31,
         {192, 168, 1, 6}, {192, 168, 1, 7}, {192, 168, 1, 6}, {192, 168, 1, 7}, 0},
        {{192, 168, 1, 7}, {255, 255, 255, 255}, 32,
         {192, 168, 1, 7}, {192, 168, 1, 8}, {192, 168, 1, 6}, {192, 168, 1, 7}, -1},
    };
    for (const auto& row : cases) {
        const ReportValues values = work_out_report(row.address, row.mask, row.prefix_length);
        EXPECT_EQ(values.network, row.network);
        EXPECT_EQ(values.first_host, row.first_host);
        EXPECT_EQ(values.last_host, row.last_host);
        EXPECT_EQ(values.broadcast, row.broadcast);
        EXPECT_EQ(values.host_count, row.host_count);
    }
}

TEST(PrintReport, FailsBeforeAnyLine) {
    const auto fatal = testing::stop_of(
        [] { print_report({1, 2, 3, 4, 5}, "A", {255, 255, 255, 0}, 24); });
    EXPECT_EQ(fatal.exit_code, 1);
    EXPECT_EQ(fatal.standard_output, "");
    const auto rejected = testing::stop_of(
        [] { print_report({1, 2, 3, 4, 5}, "A", {255, 255, 255, 0, 0}, 24); });
    EXPECT_EQ(rejected.exit_code, 2);
    EXPECT_EQ(rejected.standard_output, "expected an IP address nnn.nnn.nnn.nnn /nn ");
}

}  // namespace
}  // namespace netsift
