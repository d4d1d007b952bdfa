// Outside text written safely into JSON strings and POSIX shell words.
#include "io/escape.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "address/characters.h"
#include "io/buffer_text.h"

namespace netsift {

namespace {

// Input bytes are copied a slice at a time, each slice with room for its worst expansion.
constexpr std::size_t slice = 4096;

}  // namespace

namespace {

// The length of the character at text[at] when it may be shown as it is: printable ASCII,
// or valid UTF-8 other than the C1 controls U+0080 to U+009F; else 0.
std::size_t printable_sequence_length(std::string_view text, std::size_t at) {
    auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return lead >= 0x20 && lead < 0x7f ? 1 : 0;
    if (lead == 0xc2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) < 0xa0) return 0;
    return utf8_sequence_length(text, at);
}

}  // namespace

void append_shown_text(std::string& out, std::string_view text, std::size_t longest) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t length = printable_sequence_length(text, at);
        if (at + (length == 0 ? 1 : length) > longest) {
            out += "...";
            return;
        }
        if (length != 0) {
            out += text.substr(at, length);
            at += length;
            continue;
        }
        auto byte = static_cast<unsigned char>(text[at++]);
        char escaped[4] = {'\\', 'x', hex_digits[byte >> 4], hex_digits[byte & 15]};
        out.append(escaped, sizeof escaped);
    }
}

std::string shown_text(std::string_view text, bool on_terminal) {
    if (!on_terminal) return std::string(text);
    std::string shown;
    append_shown_text(shown, text);
    return shown;
}

std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t offset) -> unsigned {
        return at + offset < text.size() ? static_cast<unsigned char>(text[at + offset]) : 0u;
    };
    auto follows = [](unsigned c) { return c >= 0x80 && c <= 0xbf; };
    unsigned lead = byte(0);
    if (lead >= 0xc2 && lead <= 0xdf) return follows(byte(1)) ? 2 : 0;
    if (lead >= 0xe0 && lead <= 0xef) {
        unsigned second = byte(1);
        unsigned low = lead == 0xe0 ? 0xa0 : 0x80;
        unsigned high = lead == 0xed ? 0x9f : 0xbf;
        return second >= low && second <= high && follows(byte(2)) ? 3 : 0;
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        unsigned second = byte(1);
        unsigned low = lead == 0xf0 ? 0x90 : 0x80;
        unsigned high = lead == 0xf4 ? 0x8f : 0xbf;
        return second >= low && second <= high && follows(byte(2)) && follows(byte(3)) ? 4 : 0;
    }
    return 0;
}

namespace {

// Whether any of eight bytes is more than a copy in a JSON string: a control byte, a
// quote, a backslash or a byte of a multibyte sequence.
constexpr bool any_byte_to_escape(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t high_bits = 0x80 * ones;
    auto any_byte_below = [&](std::uint64_t bytes, std::uint64_t bound) {
        return ((bytes - bound * ones) & ~bytes & high_bits) != 0;
    };
    return (word & high_bits) != 0 || any_byte_below(word, 0x20) || any_byte_below(word ^ ('"' * ones), 1) ||
           any_byte_below(word ^ ('\\' * ones), 1);
}

template <class Out>
void write_json_string_content_into(Out& out, std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t stop = text.size() - at < slice ? text.size() : at + slice;
        // Six bytes out for one in at worst; a sequence begun before stop may run 3 past it.
        char* start = out.reserve(6 * (stop - at + 3));
        char* cursor = start;
        while (at < stop) {
            // Plain text goes eight bytes at a time.
            if (stop - at >= 8) {
                std::uint64_t word;
                std::memcpy(&word, text.data() + at, 8);
                if (!any_byte_to_escape(word)) {
                    std::memcpy(cursor, &word, 8);
                    cursor += 8;
                    at += 8;
                    continue;
                }
            }
            unsigned char c = static_cast<unsigned char>(text[at]);
            if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
                *cursor++ = static_cast<char>(c);
                ++at;
            } else if (c == '"' || c == '\\') {
                *cursor++ = '\\';
                *cursor++ = static_cast<char>(c);
                ++at;
            } else if (c < 0x20) {
                cursor = put_text(cursor, "\\u00");
                *cursor++ = hex_digits[c >> 4];
                *cursor++ = hex_digits[c & 15];
                ++at;
            } else if (std::size_t length = utf8_sequence_length(text, at); length != 0) {
                cursor = put_text(cursor, text.substr(at, length));
                at += length;
            } else {
                cursor = put_text(cursor, "\\ufffd");
                ++at;
            }
        }
        out.commit(cursor);
    }
}

constexpr bool is_shell_safe(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == ':' || c == '/' || c == '_' || c == '-';
}

template <class Out>
void write_shell_word_into(Out& out, std::string_view text) {
    bool safe = true;
    for (char c : text) safe = safe && is_shell_safe(c);
    if (safe) {
        out.write(text);
        return;
    }
    out.put('\'');
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t stop = text.size() - at < slice ? text.size() : at + slice;
        char* cursor = out.reserve(4 * slice);
        for (; at < stop; ++at) {
            if (text[at] == '\'') {
                cursor = put_text(cursor, "'\\''");
            } else {
                *cursor++ = text[at];
            }
        }
        out.commit(cursor);
    }
    out.put('\'');
}

}  // namespace

void write_json_string_content(OutputStream& out, std::string_view text) { write_json_string_content_into(out, text); }
void write_json_string_content(PieceOutput& out, std::string_view text) { write_json_string_content_into(out, text); }
void write_shell_word(OutputStream& out, std::string_view text) { write_shell_word_into(out, text); }
void write_shell_word(PieceOutput& out, std::string_view text) { write_shell_word_into(out, text); }

}  // namespace netsift
