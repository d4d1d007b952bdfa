// The small printf-like format language of write_formatted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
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

}  // namespace netsift
