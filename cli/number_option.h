// The one rule for a number an option takes: decimal digits alone, leading zeros accepted
// as `head -n 05` accepts them; a sign, a blank, a fraction or any other byte refused, and
// so is a number outside the option's own range.
#pragma once

#include <concepts>
#include <string>
#include <string_view>

#include "address/uint128.h"
#include "cli/command_context.h"
#include "cli/usage_messages.h"

namespace netsift {

// The number text spells when it spells a whole number from least to most; most may be
// as large as 2^128, the count of the IPv6 space (AddressCount{1, 0}).
bool read_whole_number(std::string_view text, AddressCount least, AddressCount most, AddressCount& value);

bool read_whole_number(std::string_view text, uint128 least, uint128 most, uint128& value);

template <std::unsigned_integral Number>
bool read_whole_number(std::string_view text, Number least, Number most, Number& value) {
    uint128 read = 0;
    if (!read_whole_number(text, uint128{least}, uint128{most}, read)) return false;
    value = static_cast<Number>(read);
    return true;
}

// "'TEXT' is not a whole number from LEAST to MOST": why read_whole_number refused it.
std::string whole_number_reason(std::string_view text, AddressCount least, AddressCount most);

inline AddressCount as_count(AddressCount count) { return count; }
inline AddressCount as_count(uint128 value) { return {0, value}; }

// Reads the value of an option as read_whole_number does; false when refused, with
// `problem` the usage message "OPTION: " and the reason.
template <class Number>
bool read_number_option(std::string_view option, std::string_view text, Number least, Number most, Number& value,
                        std::string& problem) {
    if (read_whole_number(text, least, most, value)) return true;
    problem = usage::bad_value(option, whole_number_reason(text, as_count(least), as_count(most)));
    return false;
}

// As above, the refusal reported as the command's usage error.
template <class Number>
bool read_number_option(CommandContext& context, std::string_view option, std::string_view text, Number least,
                        Number most, Number& value) {
    std::string problem;
    if (read_number_option(option, text, least, most, value, problem)) return true;
    context.usage_error(problem);
    return false;
}

}  // namespace netsift
