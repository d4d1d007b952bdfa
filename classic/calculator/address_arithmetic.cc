// Class lookup and the arithmetic on addresses held as lists of octets.
#include "classic/calculator/address_arithmetic.h"

#include <array>

#include "classic/calculator/messages.h"
#include "classic/frame/stop.h"

namespace netsift {

namespace {

// Reserved statically, so that setting it up cannot fail; it lives until the process ends.
std::array<std::uint8_t, 4> scratch_area;

struct ClassRange {
    std::int64_t first;
    std::int64_t last;
    ClassEntry name;
};

constexpr std::array<ClassRange, 5> class_table = {{
    {1, 126, "A"},
    {127, 127, "loop"},
    {128, 191, "B"},
    {192, 223, "C"},
    {224, 239, "D"},
}};

constexpr std::size_t octets_per_address = 4;

// Rounds toward minus infinity, where the built-in division truncates.
std::int64_t floor_divide(std::int64_t value, std::int64_t divisor) {
    std::int64_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

}  // namespace

void clear_scratch() { scratch_area.fill(0); }

OctetList reverse_octets(const OctetList& list) {
    if (list.size() > octets_per_address) reject_input(long_list_message);
    return OctetList(list.rbegin(), list.rend());
}

std::optional<ClassEntry> address_class(const OctetList& address) {
    const std::int64_t first_octet = address.front();
    for (const ClassRange& range : class_table) {
        if (first_octet >= range.first && first_octet <= range.last) return range.name;
    }
    return std::nullopt;
}

OctetList and_octets(const OctetList& address, const OctetList& mask) {
    if (address.size() != mask.size()) {
        fatal_error(length_mismatch_message(static_cast<std::int64_t>(address.size()),
                                            static_cast<std::int64_t>(mask.size())));
    }
    OctetList network(address.size());
    for (std::size_t index = 0; index < address.size(); ++index) {
        network[index] = address[index] & mask[index];
    }
    return network;
}

OctetList next_address(const OctetList& network) {
    OctetList next = network;
    next[3] += 1;
    // Each of the three carries is tested whether or not one came in.
    for (std::size_t index = 3; index >= 1; --index) {
        if (next[index] > 255) {
            next[index] = 0;
            next[index - 1] += 1;
        }
    }
    return next;
}

OctetList offset_address(const OctetList& network, std::int64_t offset) {
    // octets_to_number of the reversed list, plus the offset, and number_to_octets reversed,
    // worked out in place: one list taken from the arena where those took four.
    if (network.size() > octets_per_address) reject_input(long_list_message);
    std::int64_t value = 0;
    for (std::size_t index = 0; index < octets_per_address; ++index) {
        value |= (network[index] & 0xff) << (8 * (octets_per_address - 1 - index));
    }
    value += offset;
    OctetList octets(octets_per_address);
    for (std::size_t index = octets_per_address; index-- > 0;) {
        octets[index] = value % 256;
        value = floor_divide(value, 256);
    }
    return octets;
}

std::int64_t octets_to_number(const OctetList& bytes) {
    // Only the low eight bits of each element reach the scratch area: 300 gives 44, -1 gives 255.
    for (std::size_t index = 0; index < octets_per_address; ++index) {
        scratch_area[index] = static_cast<std::uint8_t>(bytes[index] & 0xff);
    }
    std::int64_t value = 0;
    for (std::size_t index = 0; index < octets_per_address; ++index) {
        value |= std::int64_t{scratch_area[index]} << (8 * index);
    }
    return value;
}

OctetList number_to_octets(std::int64_t value) {
    // Truncating remainder with flooring division: a negative value gives elements of 0
    // or below, never a remainder lifted by 256.
    OctetList bytes(octets_per_address);
    for (std::int64_t& byte : bytes) {
        byte = value % 256;
        value = floor_divide(value, 256);
    }
    return bytes;
}

std::int64_t block_size(std::int64_t prefix_length) {
    return std::int64_t{1} << (32 - prefix_length);
}

}  // namespace netsift
