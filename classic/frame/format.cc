// The format language of write_formatted: its values and the walk of a format, with the
// directives parsed and rendered in format_parse.cc and format_render.cc.
#include "classic/frame/format.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "classic/frame/format_directive.h"
#include "classic/frame/format_errors.h"
#include "classic/frame/format_output.h"
#include "classic/frame/output.h"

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

using formatting::call_output;
using formatting::FormatError;
using formatting::is_digit;
using formatting::is_run_character;
using formatting::parse_directive;
using formatting::report_format_error;
using formatting::write_directive;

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

// ---- The walk.

// The directives the calculator itself writes, "%" with a plain width and d for a whole
// number or s for a text, rendered without the general parse; the end of the directive
// when it was one of those, else nullptr.
// The rendering of the directives the calculator itself writes: d of a whole number, s of
// a text, right-aligned to the width; false, with nothing written, for any other.
bool write_usual(char conversion, std::size_t width, const FormatValueView& value) {
    if (conversion == 'd' && value.kind == FormatValueView::Kind::whole) {
        call_output.mark_rendered();
        call_output.put_decimal(value.whole, width);
        return true;
    }
    if (conversion == 's' && value.kind == FormatValueView::Kind::text) {
        const std::string_view text = value.text.substr(0, value.text.find('\0'));
        call_output.mark_rendered();
        call_output.put_right_aligned(width > text.size() ? width - text.size() : 0, text);
        return true;
    }
    return false;
}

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
    return write_usual(*letter, width, value) ? letter + 1 : nullptr;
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

void write_formatted(const CompiledFormat& format, std::span<const FormatValueView> values) {
    // The walk of write_formatted over pieces found before: the same output, the same
    // checks in the same order.
    set_flush_at_end(false);
    call_output.begin();
    std::size_t next_value = 0;
    for (const CompiledFormat::Piece& piece : format.pieces()) {
        call_output.gather_compiled(format.text(piece.text_start, piece.text_length));
        if (piece.conversion == 0) continue;
        if (next_value == values.size()) {
            call_output.drop_gathered();
            report_format_error(FormatError::not_enough_values);
        }
        call_output.put_gathered();
        const FormatValueView& value = values[next_value++];
        // The report's own, a number for d, is written here, without a call.
        if (piece.conversion == 'd' && value.kind == FormatValueView::Kind::whole) {
            call_output.mark_rendered();
            call_output.put_decimal(value.whole, piece.width);
        } else if (!write_usual(piece.conversion, piece.width, value)) {
            write_directive(parse_directive(format.text(piece.directive_start, piece.directive_length)), value);
        }
    }
    call_output.put_gathered();
    call_output.write_out();
    set_flush_at_end(true);
    flush_pending_line();
}

}  // namespace netsift
