// Rendering a directive of write_formatted's format.
#include "classic/frame/format_directive.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "classic/frame/format_errors.h"
#include "classic/frame/format_output.h"

namespace netsift::formatting {

namespace {

// The pieces of one rendering, before the width is applied. Zero fill goes between the
// sign and the rest.
struct Pieces {
    std::string_view sign;
    std::size_t leading_zeros = 0;   // asked for by a precision of d, x or o
    std::string_view body;
    std::size_t trailing_zeros = 0;  // precision beyond a double's exact digits in e and f
    std::string_view tail;           // the exponent of e
    bool zero_fill_allowed = false;  // numbers only; not text, nan or inf
};

// Puts the pieces out with the width applied.
void write_padded(const DirectiveSpec& spec, const Pieces& pieces) {
    const std::size_t length =
        pieces.sign.size() + pieces.leading_zeros + pieces.body.size() + pieces.trailing_zeros + pieces.tail.size();
    const std::size_t fill = spec.width > length ? spec.width - length : 0;
    // With "-" the fill goes to the right, so zero fill, as in printf, gives way.
    const bool zeros = spec.zero_fill && pieces.zero_fill_allowed && !spec.left_align;

    call_output.mark_rendered();
    if (!spec.left_align && !zeros && pieces.sign.empty() && pieces.leading_zeros == 0 &&
        pieces.trailing_zeros == 0 && pieces.tail.empty()) {
        call_output.put_right_aligned(fill, pieces.body);
        return;
    }
    if (!spec.left_align && !zeros) call_output.put_repeated(' ', fill);
    call_output.put(pieces.sign);
    if (zeros) call_output.put_repeated('0', fill);
    call_output.put_repeated('0', pieces.leading_zeros);
    call_output.put(pieces.body);
    call_output.put_repeated('0', pieces.trailing_zeros);
    call_output.put(pieces.tail);
    if (spec.left_align) call_output.put_repeated(' ', fill);
}

// Room for any body: a whole double in full is at most 309 digits, and e, f and g below
// hand std::to_chars at most the precisions of the exact_* constants.
constexpr std::size_t scratch_size = 2048;
using Scratch = char[scratch_size];

std::string_view sign_of(bool negative, const DirectiveSpec& spec) {
    if (negative) return "-";
    return spec.plus_sign ? "+" : "";
}

// NaN and the infinities as printf writes them; a sign only where the sign bit is set
// or "+" asks for one, and never zero fill.
Pieces not_finite_pieces(double number, const DirectiveSpec& spec) {
    Pieces pieces;
    pieces.sign = sign_of(std::signbit(number), spec);
    pieces.body = std::isnan(number) ? "nan" : "inf";
    return pieces;
}

// Digits with a precision as in printf: at least that many digits, none at all for
// the value 0 with precision 0; a precision turns zero fill off.
void apply_integer_precision(const DirectiveSpec& spec, bool is_zero, Pieces& pieces) {
    pieces.zero_fill_allowed = !spec.precision;
    if (!spec.precision) return;
    if (*spec.precision == 0 && is_zero) pieces.body = {};
    if (*spec.precision > pieces.body.size()) pieces.leading_zeros = *spec.precision - pieces.body.size();
}

template <typename Unsigned>
std::string_view digits_of(Unsigned number, int base, Scratch& scratch) {
    auto result = std::to_chars(scratch, scratch + scratch_size, number, base);
    return {scratch, static_cast<std::size_t>(result.ptr - scratch)};
}

std::uint64_t magnitude_of(std::int64_t number) {
    return number < 0 ? 0 - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number);
}

// 2^63: every double of smaller magnitude converts to std::int64_t without overflow.
constexpr double int64_bound = 9223372036854775808.0;

// The text a "%s" renders for a number: the character of its low 8 bits. A double is
// truncated toward zero first; from 2^63 up every double is a multiple of 256, and
// NaN and the infinities have no low bits, so those all render as nothing.
using Kind = FormatValueView::Kind;

char character_of(const FormatValueView& value) {
    if (value.kind == Kind::whole) return static_cast<char>(static_cast<std::uint64_t>(value.whole) & 0xFF);
    const double number = std::trunc(value.floating);
    if (!(std::fabs(number) < int64_bound)) return 0;
    return static_cast<char>(static_cast<std::uint64_t>(static_cast<std::int64_t>(number)) & 0xFF);
}

Pieces text_pieces(const DirectiveSpec& spec, const FormatValueView& value, Scratch& scratch) {
    std::string_view characters;
    if (value.kind == Kind::text) {
        characters = value.text.substr(0, value.text.find('\0'));
    } else if (char character = character_of(value); character != 0) {
        scratch[0] = character;
        characters = {scratch, 1};
    }
    if (spec.precision) characters = characters.substr(0, *spec.precision);
    Pieces pieces;
    pieces.body = characters;
    return pieces;
}

// A text given to a number conversion is a caller's mistake the calculator never
// makes; it ends the run like a list standing where a character is expected.
void require_number(const FormatValueView& value) {
    if (value.kind == Kind::text) report_format_error(FormatError::text_where_number_expected);
}

double as_double(const FormatValueView& value) {
    return value.kind == Kind::whole ? static_cast<double>(value.whole) : value.floating;
}

// A fractional number in the 32-bit signed range is truncated toward zero; any other
// is brought to the nearest whole number, half-way cases away from zero.
double made_whole(double number) {
    if (number >= -2147483648.0 && number <= 2147483647.0) return std::trunc(number);
    return std::round(number);
}

Pieces decimal_pieces(const DirectiveSpec& spec, const FormatValueView& value, Scratch& scratch) {
    require_number(value);
    std::int64_t whole = 0;
    if (value.kind == Kind::whole) {
        whole = value.whole;
    } else {
        const double rounded = made_whole(value.floating);
        if (!std::isfinite(rounded)) return not_finite_pieces(rounded, spec);
        if (!(std::fabs(rounded) < int64_bound)) {
            // Too large for std::int64_t: std::to_chars writes a whole double's digits exactly.
            auto result = std::to_chars(scratch, scratch + scratch_size, std::fabs(rounded),
                                        std::chars_format::fixed, 0);
            Pieces pieces;
            pieces.sign = sign_of(rounded < 0, spec);
            pieces.body = {scratch, static_cast<std::size_t>(result.ptr - scratch)};
            apply_integer_precision(spec, false, pieces);
            return pieces;
        }
        whole = static_cast<std::int64_t>(rounded);
    }
    Pieces pieces;
    pieces.sign = sign_of(whole < 0, spec);
    pieces.body = digits_of(magnitude_of(whole), 10, scratch);
    apply_integer_precision(spec, whole == 0, pieces);
    return pieces;
}

// x and o show the number as an unsigned 32-bit value; negatives down to -2^31 wrap to
// their two's complement. A double is truncated toward zero first; NaN is out of range.
std::uint32_t unsigned_bits_of(const FormatValueView& value) {
    require_number(value);
    if (value.kind == Kind::whole) {
        if (value.whole < -2147483648 || value.whole > 4294967295) report_format_error(FormatError::too_big_for_hex_or_octal);
        return static_cast<std::uint32_t>(value.whole);
    }
    const double truncated = std::trunc(value.floating);
    if (!(truncated >= -2147483648.0 && truncated <= 4294967295.0)) {
        report_format_error(FormatError::too_big_for_hex_or_octal);
    }
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(truncated));
}

Pieces unsigned_pieces(const DirectiveSpec& spec, const FormatValueView& value, Scratch& scratch) {
    const std::uint32_t bits = unsigned_bits_of(value);
    Pieces pieces;
    const bool hexadecimal = spec.conversion == 'x';
    pieces.body = digits_of(bits, hexadecimal ? 16 : 8, scratch);
    if (hexadecimal) {
        for (std::size_t index = 0; index < pieces.body.size(); ++index) {
            if (scratch[index] >= 'a') scratch[index] = static_cast<char>(scratch[index] - 'a' + 'A');
        }
    }
    apply_integer_precision(spec, bits == 0, pieces);
    return pieces;
}

// A double's exact decimal expansion has at most 1074 digits after the point and at
// most 767 significant digits, so asking std::to_chars for more than these only adds
// zeros (e, f) or zeros that g removes; the rest are appended here. This keeps e, f and
// g exact for any precision with a bounded work area.
constexpr std::size_t exact_fixed_digits = 1100;
constexpr std::size_t exact_scientific_digits = 800;
constexpr std::size_t exact_general_digits = 1200;

Pieces floating_pieces(const DirectiveSpec& spec, const FormatValueView& value, Scratch& scratch) {
    require_number(value);
    const double number = as_double(value);
    if (!std::isfinite(number)) return not_finite_pieces(number, spec);

    const std::size_t precision = spec.precision.value_or(6);
    std::chars_format form = std::chars_format::general;
    std::size_t exact = exact_general_digits;
    if (spec.conversion == 'e') {
        form = std::chars_format::scientific;
        exact = exact_scientific_digits;
    } else if (spec.conversion == 'f') {
        form = std::chars_format::fixed;
        exact = exact_fixed_digits;
    }
    const std::size_t asked = precision < exact ? precision : exact;
    auto result = std::to_chars(scratch, scratch + scratch_size, std::fabs(number), form, static_cast<int>(asked));
    const std::string_view written(scratch, static_cast<std::size_t>(result.ptr - scratch));

    Pieces pieces;
    pieces.sign = sign_of(std::signbit(number), spec);
    pieces.zero_fill_allowed = true;
    const std::size_t exponent = form == std::chars_format::scientific ? written.find('e') : written.size();
    pieces.body = written.substr(0, exponent);
    pieces.tail = written.substr(exponent);
    if (form != std::chars_format::general) pieces.trailing_zeros = precision - asked;
    return pieces;
}

}  // namespace

void write_directive(const DirectiveSpec& spec, const FormatValueView& value) {
    Scratch scratch;
    switch (spec.conversion) {
        case 's': return write_padded(spec, text_pieces(spec, value, scratch));
        case 'd': return write_padded(spec, decimal_pieces(spec, value, scratch));
        case 'x':
        case 'o': return write_padded(spec, unsigned_pieces(spec, value, scratch));
        default: return write_padded(spec, floating_pieces(spec, value, scratch));
    }
}

}  // namespace netsift::formatting
