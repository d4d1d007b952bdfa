// The bytes address text is made of, for the readers, the scanner and the writers alike.
#pragma once

#include <cstdint>
#include <string_view>

namespace netsift {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Spaces, tabs and carriage returns: what may stand around an entry or a network.
constexpr bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

constexpr std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// The value of each byte as a hex digit, or 16 for any other byte: a table, since the
// digits of random addresses would defeat the branches of a chain of comparisons.
struct HexTable {
    std::uint8_t values[256];

    constexpr HexTable() : values() {
        for (unsigned c = 0; c < 256; ++c) {
            unsigned value = 16;
            if (c >= '0' && c <= '9') value = c - '0';
            if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
            if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
            values[c] = static_cast<std::uint8_t>(value);
        }
    }
};
inline constexpr HexTable hex_table;

constexpr unsigned hex_value(char c) { return hex_table.values[static_cast<unsigned char>(c)]; }

// The hex digit of each value: lowercase, as netsift writes hex, and uppercase where a
// format asks for it.
inline constexpr char hex_digits[] = "0123456789abcdef";
inline constexpr char upper_hex_digits[] = "0123456789ABCDEF";

}  // namespace netsift
