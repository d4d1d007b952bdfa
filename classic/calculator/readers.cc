// The readers that turn the argument texts into an address, a mask and a prefix length.
#include "classic/calculator/readers.h"

#include <algorithm>

#include "classic/calculator/messages.h"

namespace netsift {

namespace {

constexpr std::int64_t largest_prefix_form_length = 30;

bool is_digit(char character) { return character >= '0' && character <= '9'; }

std::int64_t digit_of(char character) { return character - '0'; }

}  // namespace

OctetList read_address(std::string_view text) {
    // Room for the usual four groups of up to four digits, taken once.
    OctetList groups;
    groups.reserve(4);
    OctetList digits;
    digits.reserve(4);
    std::int64_t invalid_characters = 0;
    std::int64_t dots = 0;
    for (char character : text) {
        if (character == '.') {
            // After an invalid character no group is converted, but the scan goes on.
            if (invalid_characters == 0) {
                groups.push_back(digits_value(digits));
                digits.clear();
            }
            ++dots;
        } else if (is_digit(character)) {
            digits.push_back(digit_of(character));
        } else {
            ++invalid_characters;
        }
    }
    if (invalid_characters == 0) groups.push_back(digits_value(digits));
    if (dots < 3 || invalid_characters > 0) reject_input(address_message);
    return groups;
}

std::int64_t digits_value(const OctetList& digits) {
    // A list of more than four digits is rejected as reverse_octets rejects it, which
    // bounds the sum; the digits are then summed from the most significant one.
    if (digits.size() > 4) reject_input(long_list_message);
    std::int64_t value = 0;
    for (std::int64_t digit : digits) value = value * 10 + digit;
    return value;
}

SubnetMask read_prefix(std::string_view text) {
    OctetList digits;
    digits.reserve(text.size());
    for (char character : text) {
        if (is_digit(character)) digits.push_back(digit_of(character));
    }
    const std::int64_t prefix_length = digits_value(digits);
    if (prefix_length > largest_prefix_form_length) reject_input(prefix_message);
    return {prefix_to_mask(prefix_length), prefix_length};
}

OctetList prefix_to_mask(std::int64_t prefix_length) {
    OctetList mask;
    mask.reserve(4);
    std::int64_t rest = prefix_length;
    // Whole bytes of ones lead, then the byte for the remaining 1 to 8 bits (0 bits
    // only for a prefix length of 0).
    while (rest > 8) {
        mask.push_back(255);
        rest -= 8;
    }
    mask.push_back(rest == 0 ? 0 : mask_bytes[static_cast<std::size_t>(rest - 1)]);
    while (mask.size() < 4) mask.push_back(0);
    return mask;
}

std::int64_t mask_to_prefix(const OctetList& mask) {
    std::int64_t one_bits = 0;
    // Groups after the fourth are neither tested nor counted.
    for (std::size_t index = 0; index < 4; ++index) {
        const auto* found = std::find(valid_mask_octets.begin(), valid_mask_octets.end(), mask[index]);
        if (found == valid_mask_octets.end()) reject_input(mask_values_message);
        one_bits += found - valid_mask_octets.begin();
    }
    return one_bits;
}

SubnetMask read_mask(std::string_view text) {
    const OctetList mask = read_address(text);
    const std::int64_t prefix_length = mask_to_prefix(mask);
    // Bits with holes, as in 255.0.255.0, would put the last host and the broadcast
    // outside the network.
    if (!std::equal(mask.begin(), mask.begin() + 4, prefix_to_mask(prefix_length).begin())) {
        reject_input(contiguous_mask_message);
    }
    // 31 and 32 leave no usable host: the counts would be 0 and -1.
    if (prefix_length > largest_prefix_form_length) reject_input(prefix_message);
    return {mask, prefix_length};
}

bool within_octet_range(const OctetList& address) {
    return std::all_of(address.begin(), address.end(),
                       [](std::int64_t group) { return group >= 0 && group <= 255; });
}

}  // namespace netsift
