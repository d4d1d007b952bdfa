// The decimal text of a 128-bit count, worked out digit by digit as a reference for the
// core's own writer, which the targets check and must not trust.
#pragma once

#include <string>

#include "address/uint128.h"

namespace netsift::fuzzing {

inline std::string plain_decimal(uint128 value) {
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value != 0);
    return digits;
}

}  // namespace netsift::fuzzing
