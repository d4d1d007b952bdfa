// Small writers for a stretch reserved in an OutputStream's buffer, beside the address
// core's: each returns the end of what it wrote; and the decimal of a count as a string,
// for a message or a table's cell.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "address/text.h"
#include "address/uint128.h"

namespace netsift {

inline char* put_text(char* out, std::string_view text) {
    if (text.empty()) return out;  // an empty view may hold no pointer, which memcpy refuses
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

inline std::string count_decimal(AddressCount count) {
    char digits[count_text_capacity];
    return {digits, write_count(digits, count)};
}

}  // namespace netsift
