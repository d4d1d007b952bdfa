// A report built in a fixed buffer, for a fault handler, where neither the heap nor
// stdio may be used.
#pragma once

#include <cstddef>

namespace netsift {

struct ReportBuffer {
    char text[4096];
    std::size_t length = 0;

    void add(const char* piece) {
        while (*piece != '\0' && length < sizeof text) text[length++] = *piece++;
    }
    void add_hex(unsigned long long value, int digits = 16) {
        char hex[19] = "0x";
        for (int index = digits - 1; index >= 0; --index) {
            hex[2 + index] = "0123456789abcdef"[value & 0xf];
            value >>= 4;
        }
        hex[2 + digits] = '\0';
        add(hex);
    }
};

}  // namespace netsift
