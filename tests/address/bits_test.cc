// The bit rules of both address widths at their carries: a zero, the top bit alone, a
// bit on each side of the 64-bit halves of an IPv6 value.
#include "address/bits.h"

#include <gtest/gtest.h>

namespace netsift {
namespace {

TEST(Bits, ZerosAtBothEndsAndTheWidth) {
    const uint128 high_one = uint128{1} << 127;
    const uint128 across = (uint128{1} << 64) | (uint128{1} << 63);
    EXPECT_EQ(leading_zeros(std::uint32_t{0}), 32);
    EXPECT_EQ(leading_zeros(uint128{0}), 128);
    EXPECT_EQ(trailing_zeros(uint128{0}), 128);
    EXPECT_EQ(leading_zeros(high_one), 0);
    EXPECT_EQ(trailing_zeros(high_one), 127);
    EXPECT_EQ(leading_zeros(across), 63);
    EXPECT_EQ(trailing_zeros(across), 63);
    EXPECT_EQ(bit_width(across), 65);
    EXPECT_EQ(highest_bit(std::uint32_t{1}), 0);
    EXPECT_EQ(highest_bit(~uint128{0}), 127);
}

TEST(Bits, HostPartsFromNoneToAll) {
    EXPECT_EQ(low_ones<std::uint32_t>(0), 0u);
    EXPECT_EQ(low_ones<std::uint32_t>(32), 0xffffffffu);
    EXPECT_EQ(low_ones<uint128>(64), uint128{~std::uint64_t{0}});
    EXPECT_EQ(low_ones<uint128>(128), ~uint128{0});
    EXPECT_EQ(network_bits<std::uint32_t>(0xc0a80a4du, 32, 0), 0u);  // /0: no network bits
    EXPECT_EQ(network_bits<std::uint32_t>(0xc0a80a4du, 32, 32), 0xc0a80a4du);
    EXPECT_EQ(network_bits<uint128>(~uint128{0}, 128, 65), ~uint128{0} << 63);
}

}  // namespace
}  // namespace netsift
