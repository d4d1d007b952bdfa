// The small printf-like format language of write_formatted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace netsift {

using FormatValue = std::variant<std::int64_t, double, std::string>;

// One value as a directive reads it, without a copy of a text.
struct FormatValueView {
    enum class Kind : unsigned char { whole, floating, text };
    Kind kind = Kind::whole;
    std::int64_t whole = 0;
    double floating = 0;
    std::string_view text;
};

// Either one number that serves every directive, or a list whose elements serve the
// directives one by one. A single number and a short list of whole numbers are held
// without a heap block, so that a report line costs no allocation.
class FormatArgs {
public:
    FormatArgs(int number) : FormatArgs(std::int64_t{number}) {}
    FormatArgs(std::int64_t number) : kind_(Kind::single_whole), numbers_{number}, count_(1) {}
    FormatArgs(double number) : kind_(Kind::single_floating), floating_(number), count_(1) {}
    FormatArgs(std::vector<FormatValue> list) : kind_(Kind::list), count_(list.size()), values_(std::move(list)) {}
    // A text as values is the list of its character codes.
    static FormatArgs text_codes(std::string_view text);
    static FormatArgs list_of(std::span<const std::int64_t> numbers);
    static FormatArgs list_of(std::initializer_list<std::int64_t> numbers) {
        return list_of(std::span<const std::int64_t>(numbers.begin(), numbers.size()));
    }
    // A list whose one element is the text, which must outlive the FormatArgs.
    static FormatArgs list_of_text(std::string_view text);

    bool is_single() const { return kind_ == Kind::single_whole || kind_ == Kind::single_floating; }
    // The list's length; 1 for a single number.
    std::size_t size() const { return count_; }
    // Element index of the list; index 0 of a single number.
    FormatValueView at(std::size_t index) const {
        if (kind_ == Kind::numbers) return {FormatValueView::Kind::whole, numbers_[index], 0, {}};
        return general_at(index);
    }
    // The list, or for a single number a list of that one number.
    const std::vector<FormatValue>& values() const;

private:
    static constexpr std::size_t inline_numbers = 8;
    enum class Kind : unsigned char { single_whole, single_floating, numbers, one_text, list };

    FormatArgs() = default;
    FormatValueView general_at(std::size_t index) const;

    Kind kind_ = Kind::numbers;
    std::int64_t numbers_[inline_numbers] = {};
    double floating_ = 0;
    std::string_view text_;
    std::size_t count_ = 0;
    // The general list; for the other kinds made only when values() asks for it.
    mutable std::vector<FormatValue> values_;
};

// Writes the format with each "%" directive replaced by the rendering of its value;
// a format error ends the run through fatal_error.
void write_formatted(std::string_view format, const FormatArgs& values);

// A format of text and the directives the calculator writes ("%" and d or s, with a width
// of one digit or none), cut into its runs of text and its directives before it is
// written, when the program is compiled for a constant: writing it parses nothing.
class CompiledFormat {
public:
    struct Piece {
        std::size_t text_start = 0;   // the text written before the directive, in text()
        std::size_t text_length = 0;
        std::size_t directive_start = 0;  // "%3d", in text(); no directive after the last
        std::size_t directive_length = 0;
        std::size_t width = 0;
        char conversion = 0;  // 'd' or 's'; 0 for no directive
    };
    static constexpr std::size_t max_pieces = 32;
    static constexpr std::size_t max_text = 320;
    // Every run of text has as many bytes of the array after its start, so that a short
    // run can be copied in one fixed-size move.
    static constexpr std::size_t text_slack = 16;

    // The formats one after the other, as one, their text between two directives kept in
    // one run; empty when a format holds a "%" of any other kind or it is too long.
    static constexpr std::optional<CompiledFormat> compile(std::initializer_list<std::string_view> formats) {
        CompiledFormat compiled;
        Piece* piece = &compiled.pieces_[0];
        compiled.count_ = 1;
        for (std::string_view format : formats) {
            for (std::size_t at = 0; at < format.size();) {
                if (compiled.length_ + 3 > max_text - text_slack) return std::nullopt;
                if (format[at] != '%') {
                    compiled.text_[compiled.length_++] = format[at++];
                    ++piece->text_length;
                    continue;
                }
                std::size_t letter = at + 1;
                if (letter < format.size() && format[letter] >= '1' && format[letter] <= '9') {
                    piece->width = static_cast<std::size_t>(format[letter] - '0');
                    ++letter;
                }
                if (letter == format.size() || (format[letter] != 'd' && format[letter] != 's')) return std::nullopt;
                piece->conversion = format[letter];
                piece->directive_start = compiled.length_;
                piece->directive_length = letter + 1 - at;
                for (; at <= letter; ++at) compiled.text_[compiled.length_++] = format[at];
                if (compiled.count_ == max_pieces) return std::nullopt;
                piece = &compiled.pieces_[compiled.count_++];
                piece->text_start = compiled.length_;
            }
        }
        return compiled;
    }

    std::span<const Piece> pieces() const { return {pieces_, count_}; }
    std::string_view text(std::size_t start, std::size_t length) const { return {text_ + start, length}; }

private:
    CompiledFormat() = default;

    Piece pieces_[max_pieces] = {};
    std::size_t count_ = 0;
    char text_[max_text] = {};
    std::size_t length_ = 0;
};

// Writes what write_formatted writes for the same format with the values as a list, one
// value a directive in turn.
void write_formatted(const CompiledFormat& format, std::span<const FormatValueView> values);

}  // namespace netsift
