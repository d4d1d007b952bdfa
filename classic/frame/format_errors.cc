// The format errors of write_formatted.
#include "classic/frame/format_errors.h"

#include <cstddef>
#include <string>

#include "classic/frame/format_output.h"
#include "classic/frame/stop.h"

namespace netsift::formatting {

namespace {

std::string_view error_text(FormatError error) {
    switch (error) {
        case FormatError::not_enough_values: return "not enough values to print in printf()";
        case FormatError::incomplete_directive: return "format specifier is incomplete (%s)";
        case FormatError::unknown_conversion: return "Unknown printf format (%s)";
        case FormatError::too_big_for_hex_or_octal: return "number is too big for %x or %o format";
        case FormatError::text_where_number_expected: return "sequence found inside character string";
    }
    // Reached only by a value outside the enumerators, whose message is then empty.
    return {};
}

}  // namespace

[[noreturn]] void report_format_error(FormatError error, std::string_view directive) {
    // Sends the whole buffer, gathered characters included, so a caller that wants those dropped
    // must call drop_gathered first; it has to precede fatal_error, which does not return.
    call_output.write_out();
    const std::string_view text = error_text(error);
    const std::size_t slot = text.find("%s");
    // Without a "%s", slot is npos and substr takes the whole text; with one, the directive "%5q"
    // gives "Unknown printf format (%5q)".
    std::string message(text.substr(0, slot));
    if (slot != std::string_view::npos) message.append(directive).append(text.substr(slot + 2));
    fatal_error(message);
}

}  // namespace netsift::formatting
