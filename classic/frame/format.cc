// The format language of write_formatted: the walk, directive parsing and rendering.
#include "classic/frame/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <optional>

#include "classic/frame/output.h"
#include "classic/frame/stop.h"

namespace netsift {

FormatArgs FormatArgs::text_codes(std::string_view text) {
    if (text.size() <= inline_numbers) {
        FormatArgs codes;
        for (char character : text) codes.numbers_[codes.count_++] = static_cast<unsigned char>(character);
        return codes;
    }
    std::vector<FormatValue> codes;
    codes.reserve(text.size());
    for (char character : text) codes.emplace_back(std::int64_t{static_cast<unsigned char>(character)});
    return FormatArgs(std::move(codes));
}

FormatArgs FormatArgs::list_of(std::span<const std::int64_t> numbers) {
    if (numbers.size() <= inline_numbers) {
        FormatArgs list;
        for (std::int64_t number : numbers) list.numbers_[list.count_++] = number;
        return list;
    }
    return FormatArgs(std::vector<FormatValue>(numbers.begin(), numbers.end()));
}

FormatArgs FormatArgs::list_of_text(std::string_view text) {
    FormatArgs list;
    list.kind_ = Kind::one_text;
    list.text_ = text;
    list.count_ = 1;
    return list;
}

FormatValueView FormatArgs::general_at(std::size_t index) const {
    FormatValueView view;
    switch (kind_) {
        case Kind::single_whole: view.whole = numbers_[0]; break;
        case Kind::single_floating:
            view.kind = FormatValueView::Kind::floating;
            view.floating = floating_;
            break;
        case Kind::numbers: view.whole = numbers_[index]; break;
        case Kind::one_text:
            view.kind = FormatValueView::Kind::text;
            view.text = text_;
            break;
        case Kind::list: {
            const FormatValue& value = values_[index];
            if (const auto* whole = std::get_if<std::int64_t>(&value)) {
                view.whole = *whole;
            } else if (const auto* floating = std::get_if<double>(&value)) {
                view.kind = FormatValueView::Kind::floating;
                view.floating = *floating;
            } else {
                view.kind = FormatValueView::Kind::text;
                view.text = std::get<std::string>(value);
            }
            break;
        }
    }
    return view;
}

const std::vector<FormatValue>& FormatArgs::values() const {
    if (kind_ != Kind::list && values_.size() != count_) {
        values_.clear();
        if (kind_ == Kind::single_floating) {
            values_.emplace_back(floating_);
        } else if (kind_ == Kind::one_text) {
            values_.emplace_back(std::string(text_));
        } else {
            for (std::size_t index = 0; index < count_; ++index) values_.emplace_back(numbers_[index]);
        }
    }
    return values_;
}

namespace {

// ---- The output of the call in progress.

// What one write_formatted call writes, collected so that it reaches write_text in few
// pieces. The characters gathered from the format since the last directive are kept
// apart from what the call has put out: a directive without a value drops them, and
// every other format error writes them first. Gathered characters count as put out
// whenever 99 of them have been gathered.
constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

class CallOutput {
public:
    void begin() {
        length_ = 0;
        gathered_ = 0;
        rendered_ = false;
    }

    void gather(std::string_view run) {
        while (!run.empty()) {
            if (length_ == capacity) make_room();
            const std::size_t take = std::min(run.size(), std::min(gathered_run - gathered_, capacity - length_));
            std::memcpy(text_ + length_, run.data(), take);
            length_ += take;
            gathered_ += take;
            run.remove_prefix(take);
            if (gathered_ == gathered_run) gathered_ = 0;
        }
    }
    // Gathers the format's characters from next up to the next "%" or the format's end,
    // and returns where it stopped; copied as they are scanned while there is room and
    // the next 99 is not reached.
    const char* gather_run(const char* next, const char* end) {
        const std::size_t room =
            std::min({static_cast<std::size_t>(end - next), capacity - length_, gathered_run - 1 - gathered_});
        char* const first = text_ + length_;
        char* copy = first;
        const char* const stop = next + room;
        while (next != stop && *next != '%') *copy++ = *next++;
        const auto taken = static_cast<std::size_t>(copy - first);
        length_ += taken;
        gathered_ += taken;
        if (next == stop && next != end && *next != '%') {
            const char* const rest = next;
            while (next != end && *next != '%') ++next;
            gather(std::string_view(rest, static_cast<std::size_t>(next - rest)));
        }
        return next;
    }
    void put_gathered() { gathered_ = 0; }
    void drop_gathered() {
        length_ -= gathered_;
        gathered_ = 0;
    }

    // A rendering is written even when it is empty, as the first write of a run
    // prepares the console.
    void mark_rendered() { rendered_ = true; }
    void put(std::string_view text) {
        if (text.empty()) return;
        if (text.size() > capacity - length_) {
            write_out();
            if (text.size() > capacity) {
                write_text(text);
                return;
            }
        }
        std::memcpy(text_ + length_, text.data(), text.size());
        length_ += text.size();
    }
    // A whole number in decimal, right-aligned to the width with spaces.
    void put_decimal(std::int64_t number, std::size_t width) {
        char digits[24];
        char* start = digits + sizeof digits;
        std::uint64_t magnitude = number < 0 ? 0 - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number);
        // Two digits a step: an octet takes at most two.
        while (magnitude >= 10) {
            const auto pair = static_cast<std::size_t>(magnitude % 100) * 2;
            magnitude /= 100;
            *--start = digit_pairs[pair + 1];
            *--start = digit_pairs[pair];
        }
        if (magnitude > 0 || start == digits + sizeof digits) *--start = static_cast<char>('0' + magnitude);
        if (number < 0) *--start = '-';
        const auto length = static_cast<std::size_t>(digits + sizeof digits - start);
        put_right_aligned(width > length ? width - length : 0, std::string_view(start, length));
    }
    // Spaces, then the text: the usual rendering of a number with a width.
    void put_right_aligned(std::size_t spaces, std::string_view text) {
        if (spaces + text.size() > capacity - length_) {
            put_repeated(' ', spaces);
            put(text);
            return;
        }
        char* next = text_ + length_;
        for (std::size_t index = 0; index < spaces; ++index) *next++ = ' ';
        for (char character : text) *next++ = character;
        length_ = static_cast<std::size_t>(next - text_);
    }
    // A width of any size needs no work area of its own.
    void put_repeated(char character, std::size_t count) {
        while (count > 0) {
            if (length_ == capacity) write_out();
            const std::size_t take = std::min(count, capacity - length_);
            std::memset(text_ + length_, character, take);
            length_ += take;
            count -= take;
        }
    }

    // Writes what the call has put out; nothing is gathered at that moment.
    void write_out() {
        if (length_ > 0 || rendered_) write_text(std::string_view(text_, length_));
        length_ = 0;
        rendered_ = false;
    }

private:
    static constexpr std::size_t capacity = 512;
    static constexpr std::size_t gathered_run = 99;

    // Writes what was put out and keeps the gathered characters, now at the front.
    void make_room() {
        const std::size_t put_out = length_ - gathered_;
        if (put_out > 0 || rendered_) write_text(std::string_view(text_, put_out));
        rendered_ = false;
        std::memmove(text_, text_ + put_out, gathered_);
        length_ = gathered_;
    }

    char text_[capacity] = {};  // set so that the one instance is constant-initialised
    std::size_t length_ = 0;
    std::size_t gathered_ = 0;  // the last characters of text_, gathered from the format
    bool rendered_ = false;
};

// write_formatted is never called again before its call has ended, also not by the
// fatal error report, so one instance serves every call.
constinit CallOutput call_output;

// ---- Format errors: fixed texts, one reporter.

enum class FormatError {
    not_enough_values,
    incomplete_directive,
    unknown_conversion,
    too_big_for_hex_or_octal,
    text_where_number_expected,
};

std::string_view error_text(FormatError error) {
    switch (error) {
        case FormatError::not_enough_values: return "not enough values to print in printf()";
        case FormatError::incomplete_directive: return "format specifier is incomplete (%s)";
        case FormatError::unknown_conversion: return "Unknown printf format (%s)";
        case FormatError::too_big_for_hex_or_octal: return "number is too big for %x or %o format";
        case FormatError::text_where_number_expected: return "sequence found inside character string";
    }
    return {};
}

// The directive text takes the place of the "%s" that only the two directive errors
// carry; "%x" and "%o" in another text are part of it.
[[noreturn]] void report_format_error(FormatError error, std::string_view directive = {}) {
    call_output.write_out();
    const std::string_view text = error_text(error);
    const std::size_t slot = text.find("%s");
    std::string message(text.substr(0, slot));
    if (slot != std::string_view::npos) message.append(directive).append(text.substr(slot + 2));
    fatal_error(message);
}

// ---- The value rule.

// Hides whether the values are one number serving every directive or a list whose
// elements serve the directives one by one.
class ValueCursor {
public:
    explicit ValueCursor(const FormatArgs& values) : values_(values) {}
    bool used_up() const { return !values_.is_single() && next_ >= values_.size(); }
    FormatValueView current() const { return values_.at(values_.is_single() ? 0 : next_); }
    void advance() {
        if (!values_.is_single()) ++next_;
    }

private:
    const FormatArgs& values_;
    std::size_t next_ = 0;
};

// ---- Parsing a directive into a plain spec.

struct DirectiveSpec {
    bool left_align = false;  // "-"
    bool plus_sign = false;   // "+"
    bool zero_fill = false;   // the width begins with "0"
    std::size_t width = 0;
    std::optional<std::size_t> precision;
    char conversion = 0;
};

// Widths and precisions have no limit of their own; a longer digit run saturates here,
// far past any rendering that fits in memory, instead of wrapping around.
constexpr std::size_t count_limit = 2147483647;

bool is_digit(char character) { return character >= '0' && character <= '9'; }

bool is_run_character(char character) {
    return is_digit(character) || character == '.' || character == '-' || character == '+';
}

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

// The directive from its "%" through its conversion letter; the run between them is
// read in the order flags, width, precision.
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

// ---- Rendering.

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

// Every check of the value comes before the first piece is written.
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

// ---- The walk.

// The directives the calculator itself writes, "%" with a plain width and d for a whole
// number or s for a text, rendered without the general parse; the end of the directive
// when it was one of those, else nullptr.
const char* write_usual_directive(const char* percent, const char* end, const FormatValueView& value) {
    const char* letter = percent + 1;
    std::size_t width = 0;
    if (end - letter >= 2 && letter[0] > '0' && letter[0] <= '9' && letter[1] == 'd') {
        // The report's own: one digit of width and d.
        width = static_cast<std::size_t>(*letter++ - '0');
    } else {
        // A leading 0 asks for zero fill; a width of four digits or more goes the general way.
        if (letter != end && *letter == '0') return nullptr;
        while (letter != end && is_digit(*letter) && width < 100) {
            width = width * 10 + static_cast<std::size_t>(*letter++ - '0');
        }
        if (letter == end) return nullptr;
    }
    if (*letter == 'd' && value.kind == Kind::whole) {
        call_output.mark_rendered();
        call_output.put_decimal(value.whole, width);
        return letter + 1;
    }
    if (*letter == 's' && value.kind == Kind::text) {
        const std::string_view text = value.text.substr(0, value.text.find('\0'));
        call_output.mark_rendered();
        call_output.put_right_aligned(width > text.size() ? width - text.size() : 0, text);
        return letter + 1;
    }
    return nullptr;
}

}  // namespace

void write_formatted(std::string_view format, const FormatArgs& values) {
    // On the console the parts of one call collect in the pending line and reach the
    // screen once, at a line end, a wrap or the end of the call.
    set_flush_at_end(false);
    ValueCursor cursor(values);
    call_output.begin();
    const char* next = format.data();
    const char* const end = next + format.size();
    while (next != end) {
        if (*next != '%') {
            next = call_output.gather_run(next, end);
        } else if (next + 1 != end && next[1] == '%') {
            call_output.gather("%");
            next += 2;
        } else {
            // Checked before anything gathered is written: the text before a directive
            // without a value never appears.
            if (cursor.used_up()) {
                call_output.drop_gathered();
                report_format_error(FormatError::not_enough_values);
            }
            call_output.put_gathered();
            if (const char* after = write_usual_directive(next, end, cursor.current())) {
                cursor.advance();
                next = after;
                continue;
            }
            const char* letter = next + 1;
            while (letter != end && is_run_character(*letter)) ++letter;
            if (letter == end) {
                report_format_error(FormatError::incomplete_directive,
                                    std::string_view(next, static_cast<std::size_t>(end - next)));
            }
            write_directive(parse_directive(std::string_view(next, static_cast<std::size_t>(letter + 1 - next))),
                            cursor.current());
            cursor.advance();
            next = letter + 1;
        }
    }
    call_output.put_gathered();
    call_output.write_out();
    set_flush_at_end(true);
    flush_pending_line();
}

}  // namespace netsift
