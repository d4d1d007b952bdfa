// Parsing a directive of write_formatted's format into a plain spec.
#include "classic/frame/format_directive.h"

#include "classic/frame/format_errors.h"

namespace netsift::formatting {

namespace {


// Widths and precisions have no limit of their own; a longer digit run saturates here,
// far past any rendering that fits in memory, instead of wrapping around.
constexpr std::size_t count_limit = 2147483647;

bool is_conversion(char character) {
    switch (character) {
        case 's': case 'd': case 'x': case 'o': case 'e': case 'f': case 'g': return true;
        default: return false;
    }
}

// Reads the decimal digits at position (possibly none, giving 0) and moves past them.
std::size_t read_count(std::string_view text, std::size_t& position) {
    std::size_t count = 0;
    while (position < text.size() && is_digit(text[position])) {
        auto digit = static_cast<std::size_t>(text[position] - '0');
        count = count > (count_limit - digit) / 10 ? count_limit : count * 10 + digit;
        ++position;
    }
    return count;
}

}  // namespace

DirectiveSpec parse_directive(std::string_view directive) {
    DirectiveSpec spec;
    spec.conversion = directive.back();
    if (!is_conversion(spec.conversion)) report_format_error(FormatError::unknown_conversion, directive);

    const std::string_view run = directive.substr(1, directive.size() - 2);
    std::size_t position = 0;
    for (; position < run.size(); ++position) {
        if (run[position] == '-') {
            spec.left_align = true;
        } else if (run[position] == '+') {
            spec.plus_sign = true;
        } else if (run[position] == '0') {
            spec.zero_fill = true;  // a leading "0" of the width
        } else {
            break;
        }
    }
    spec.width = read_count(run, position);
    if (position < run.size() && run[position] == '.') {
        ++position;
        spec.precision = read_count(run, position);
    }
    // A flag after the width, or a second ".", has no sound meaning: the calculator
    // never writes one, so it is reported rather than guessed at.
    if (position != run.size()) report_format_error(FormatError::unknown_conversion, directive);
    return spec;
}

}  // namespace netsift::formatting
