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

}  // namespace netsift
