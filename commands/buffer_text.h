// Small writers for a stretch reserved in an OutputStream's buffer, beside the address
// core's: each returns the end of what it wrote.
#pragma once

#include <cstring>
#include <string_view>

namespace netsift {

inline char* put_text(char* out, std::string_view text) {
    if (text.empty()) return out;  // an empty view may hold no pointer, which memcpy refuses
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// A prefix length or another small number, 0 to 999.
inline char* put_small_number(char* out, int value) {
    if (value >= 100) *out++ = static_cast<char>('0' + value / 100);
    if (value >= 10) *out++ = static_cast<char>('0' + value / 10 % 10);
    *out++ = static_cast<char>('0' + value % 10);
    return out;
}

}  // namespace netsift
