// The readers that turn the argument texts into an address, a mask and a prefix length.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "classic/calculator/address_arithmetic.h"

namespace netsift {

// Entry n - 1 is the mask byte whose n highest bits are one.
inline constexpr std::array<std::int64_t, 8> mask_bytes = {128, 192, 224, 240, 248, 252, 254, 255};
// An octet's index here is its number of one-bits.
inline constexpr std::array<std::int64_t, 9> valid_mask_octets = {0,   128, 192, 224, 240,
                                                                  248, 252, 254, 255};

struct SubnetMask {
    OctetList mask;
    std::int64_t prefix_length = 0;
};

// One number per dot-separated group, at least four groups; empty groups count as 0.
// Anything but digits and dots, or fewer than three dots, is rejected input.
OctetList read_address(std::string_view text);

// The decimal value of digits given most significant first; more than four digits are
// rejected input, so the value never exceeds 9999.
std::int64_t digits_value(const OctetList& digits);

// The prefix form: the digits of a three-character text, everything else passed over.
SubnetMask read_prefix(std::string_view text);

// The four octets whose prefix_length highest bits are one, for 0 to 32.
OctetList prefix_to_mask(std::int64_t prefix_length);

// The one-bits of the first four octets, each of which must be a mask byte value.
std::int64_t mask_to_prefix(const OctetList& mask);

// The mask form: a dotted mask whose one-bits run contiguously from the left and leave
// at least two host bits.
SubnetMask read_mask(std::string_view text);

// Whether every group lies in 0 to 255, as the groups of an IPv4 address do.
bool within_octet_range(const OctetList& address);

}  // namespace netsift
