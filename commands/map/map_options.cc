// The map's option values.
#include "commands/map/map_options.h"

#include <bit>
#include <cstdint>

namespace netsift {

namespace {

// Decimal digits without sign or leading zero, at most `most` of them.
bool plain_decimal(std::string_view text, std::size_t most, ReadProblem& problem) {
    if (text.empty()) {
        problem.say({"an empty number"});
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            problem.say({text, " is not a decimal number"});
            return false;
        }
    }
    if (text.size() > 1 && text[0] == '0') {
        problem.say({text, " has a leading zero"});
        return false;
    }
    if (text.size() > most) {
        problem.say({text, " is too large"});
        return false;
    }
    return true;
}

}  // namespace

bool read_map_size(std::string_view text, int& order, ReadProblem& problem) {
    if (!plain_decimal(text, 4, problem)) return false;
    unsigned value = 0;
    for (char c : text) value = value * 10 + static_cast<unsigned>(c - '0');
    if (value < 16 || value > 4096 || !std::has_single_bit(value)) {
        problem.say({text, " is not a power of two from 16 to 4096"});
        return false;
    }
    order = std::countr_zero(value);
    return true;
}

bool read_scale_top(std::string_view text, double& top, ReadProblem& problem) {
    if (!plain_decimal(text, 39, problem)) return false;
    uint128 value = 0;
    bool over = false;
    for (char c : text) {
        auto digit = static_cast<unsigned>(c - '0');
        if (value > (~uint128{0} - digit) / 10) {
            over = true;
            break;
        }
        value = value * 10 + digit;
    }
    // 2^128 itself, the whole IPv6 space, is one past the largest 128-bit value.
    bool whole_space = over && text == "340282366920938463463374607431768211456";
    if ((over && !whole_space) || (value == 0 && !whole_space)) {
        problem.say({text, over ? " is above 2^128" : " is not a count of 1 or more"});
        return false;
    }
    top = whole_space ? 340282366920938463463374607431768211456.0 : static_cast<double>(value);
    return true;
}

bool read_grid_prefix(std::string_view text, Family family, int& prefix, ReadProblem& problem) {
    if (text == "none") {
        prefix = -1;
        return true;
    }
    if (!text.starts_with('/')) {
        problem.say({text, " is neither /PREFIX nor none"});
        return false;
    }
    return read_prefix_length(text.substr(1), family, prefix, problem);
}

}  // namespace netsift
