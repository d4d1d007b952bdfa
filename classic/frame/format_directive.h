// One directive of write_formatted's format: parsed into a plain spec, then rendered.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "classic/frame/format.h"

namespace netsift::formatting {

struct DirectiveSpec {
    bool left_align = false;  // "-"
    bool plus_sign = false;   // "+"
    bool zero_fill = false;   // the width begins with "0"
    std::size_t width = 0;
    std::optional<std::size_t> precision;
    char conversion = 0;
};

inline bool is_digit(char character) { return character >= '0' && character <= '9'; }

// The characters between a directive's "%" and its conversion letter.
inline bool is_run_character(char character) {
    return is_digit(character) || character == '.' || character == '-' || character == '+';
}

// The directive from its "%" through its conversion letter; the run between them is
// read in the order flags, width, precision.
DirectiveSpec parse_directive(std::string_view directive);

// Puts the value out as the directive renders it; every check of the value comes before the
// first piece is written.
void write_directive(const DirectiveSpec& spec, const FormatValueView& value);

}  // namespace netsift::formatting
