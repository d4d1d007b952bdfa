// The small printf-like format language of write_formatted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace netsift {

using FormatValue = std::variant<std::int64_t, double, std::string>;

// Either one number that serves every directive, or a list whose elements serve the
// directives one by one.
class FormatArgs {
public:
    FormatArgs(int number) : values_{FormatValue(std::int64_t{number})}, single_(true) {}
    FormatArgs(std::int64_t number) : values_{FormatValue(number)}, single_(true) {}
    FormatArgs(double number) : values_{FormatValue(number)}, single_(true) {}
    FormatArgs(std::vector<FormatValue> list) : values_(std::move(list)), single_(false) {}
    // A text as values is the list of its character codes.
    static FormatArgs text_codes(std::string_view text);
    static FormatArgs list_of(const std::vector<std::int64_t>& numbers);

    bool is_single() const { return single_; }
    // The list, or for a single number a list of that one number.
    const std::vector<FormatValue>& values() const { return values_; }

private:
    std::vector<FormatValue> values_;
    bool single_;
};

// Writes the format with each "%" directive replaced by the rendering of its value;
// a format error ends the run through fatal_error.
void write_formatted(std::string_view format, const FormatArgs& values);

}  // namespace netsift
