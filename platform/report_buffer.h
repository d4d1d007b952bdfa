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
    // The words copied from the top of the stack, four to a line after their address.
    void add_stack_words(unsigned long long top, const unsigned long long* words, int count) {
        add("top of stack:");
        for (int index = 0; index < count; ++index) {
            if (index % 4 == 0) {
                add("\n  ");
                add_hex(top + static_cast<unsigned long long>(index) * 8);
                add(":");
            }
            add(" ");
            add_hex(words[index]);
        }
        add("\n");
    }
};

}  // namespace netsift
