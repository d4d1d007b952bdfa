// The format errors of write_formatted: fixed texts, one reporter.
#pragma once

#include <string_view>

namespace netsift::formatting {

enum class FormatError {
    not_enough_values,
    incomplete_directive,
    unknown_conversion,
    too_big_for_hex_or_octal,
    text_where_number_expected,
};

// Writes what the call has put out, then ends the run with the error's fatal report; the
// directive text takes the place of the "%s" that only the two directive errors carry;
// "%x" and "%o" in another text are part of it.
[[noreturn]] void report_format_error(FormatError error, std::string_view directive = {});

}  // namespace netsift::formatting
