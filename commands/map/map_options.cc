// The map's option values.
#include "commands/map/map_options.h"

#include <bit>
#include <cstdint>

#include "cli/number_option.h"

namespace netsift {

// Each reader here returns false for a text it refuses, with the reason in problem. For the size,
// the range check comes before the power-of-two test, so 0 never reaches it and order ends up from
// 4 to 12; a refusal leaves order untouched.
bool read_map_size(std::string_view text, int& order, ReadProblem& problem) {
    constexpr unsigned smallest = 16;
    constexpr unsigned largest = 4096;
    unsigned value = 0;
    if (!read_whole_number(text, smallest, largest, value)) {
        problem.say({whole_number_reason(text, as_count(smallest), as_count(largest))});
        return false;
    }
    if (!std::has_single_bit(value)) {
        problem.say({text, " is not a power of two from 16 to 4096"});
        return false;
    }
    // A power of two has one bit set, so the zeros below it are its exponent: 4096 gives 12.
    order = std::countr_zero(value);
    return true;
}

bool read_scale_top(std::string_view text, double& top, ReadProblem& problem) {
    // Up to the whole IPv6 space, one past the largest 128-bit value.
    constexpr AddressCount fewest{0, 1};
    constexpr AddressCount most = AddressCount::power_of_two(128);
    AddressCount value;
    if (!read_whole_number(text, fewest, most, value)) {
        problem.say({whole_number_reason(text, fewest, most)});
        return false;
    }
    // The top count, 2^128, needs a 129th bit, so it is written out as a literal, which a double
    // holds exactly. Other counts are converted and may round above 2^53.
    top = value == most ? 340282366920938463463374607431768211456.0 : static_cast<double>(value.value);
    return true;
}

bool read_grid_prefix(std::string_view text, Family family, int& prefix, ReadProblem& problem) {
    // Tested before the slash, which "none" lacks and would be refused for.
    if (text == "none") {
        prefix = -1;
        return true;
    }
    if (!text.starts_with('/')) {
        problem.say({text, " is neither /PREFIX nor none"});
        return false;
    }
    // Only what follows the slash is passed on: "/24" is read as "24", and a lone "/" as an empty
    // text.
    return read_prefix_length(text.substr(1), family, prefix, problem);
}

}  // namespace netsift
