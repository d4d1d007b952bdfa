// A report built in a fixed buffer, for a fault handler, where neither the heap nor
// stdio may be used.
#pragma once

#include <cstddef>
#include <initializer_list>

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
    // The general registers of an x86-64 processor, four to a row, their values given in
    // the order of the names.
    static constexpr int register_count = 18;
    void add_registers(const unsigned long long (&values)[register_count]) {
        static constexpr const char* names[register_count] = {
            "rip", "rsp", "rbp", "eflags", "rax", "rbx", "rcx", "rdx", "rsi",
            "rdi", "r8",  "r9",  "r10",    "r11", "r12", "r13", "r14", "r15",
        };
        add("registers:");
        for (int index = 0; index < register_count; ++index) {
            add(index % 4 == 0 ? "\n  " : "  ");
            add(names[index]);
            add("=");
            add_hex(values[index]);
        }
        add("\n");
    }
    // The top of the stack, copied by copy_words(address, into, bytes), which must refuse
    // an unreadable address instead of faulting again. After a stack overflow the stack
    // pointer stands in the guard page, so the words from the next page up are shown.
    template <typename CopyWords>
    void add_stack_top(unsigned long long top, CopyWords copy_words) {
        constexpr int count = 8;
        constexpr unsigned long long page = 4096;
        static unsigned long long words[count];  // static: an overflowed stack has little room
        for (unsigned long long start : {top, (top + page) & ~(page - 1)}) {
            if (start != 0 && copy_words(start, words, sizeof words)) {
                add("top of stack:");
                for (int index = 0; index < count; ++index) {
                    if (index % 4 == 0) {
                        add("\n  ");
                        add_hex(start + static_cast<unsigned long long>(index) * 8);
                        add(":");
                    }
                    add(" ");
                    add_hex(words[index]);
                }
                add("\n");
                return;
            }
        }
        add("top of stack: not readable\n");
    }
};

}  // namespace netsift
