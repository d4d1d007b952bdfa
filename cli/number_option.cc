// The numbers options take.
#include "cli/number_option.h"

#include "io/buffer_text.h"

namespace netsift {

namespace {

// The value of text, all decimal digits and at least one, up to 2^128; false when it is
// not such a text or its value is larger.
bool read_digits(std::string_view text, AddressCount& value) {
    if (text.empty()) return false;
    constexpr uint128 largest = ~uint128{0};
    uint128 read = 0;
    bool whole_space = false;  // 2^128, which only a last digit can make
    for (char c : text) {
        if (c < '0' || c > '9' || whole_space) return false;
        auto digit = static_cast<unsigned>(c - '0');
        if (read > (largest - digit) / 10) {
            // Past the largest 128-bit value: 2^128 itself is largest / 10 followed by a 6.
            if (read != largest / 10 || digit != 6) return false;
            whole_space = true;
            continue;
        }
        read = read * 10 + digit;
    }
    value = whole_space ? AddressCount::power_of_two(128) : AddressCount{0, read};
    return true;
}

}  // namespace

bool read_whole_number(std::string_view text, AddressCount least, AddressCount most, AddressCount& value) {
    AddressCount read;
    if (!read_digits(text, read) || read < least || read > most) return false;
    value = read;
    return true;
}

bool read_whole_number(std::string_view text, uint128 least, uint128 most, uint128& value) {
    AddressCount read;
    if (!read_whole_number(text, AddressCount{0, least}, AddressCount{0, most}, read)) return false;
    value = read.value;
    return true;
}

std::string whole_number_reason(std::string_view text, AddressCount least, AddressCount most) {
    return usage::not_a_whole_number(text, count_decimal(least), count_decimal(most));
}

}  // namespace netsift
