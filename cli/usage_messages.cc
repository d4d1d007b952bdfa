// Every usage message of the commands, in one place so that each kind reads the same.
#include "cli/usage_messages.h"

namespace netsift::usage {

namespace {

// Builds usage messages by appending fixed words and the caller's pieces in order to one new
// string. The functions only return text and report nothing, and since the result owns its
// characters, the views passed in need to live only for the call.
std::string joined(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (std::string_view piece : pieces) text += piece;
    return text;
}

}  // namespace

std::string exclusive(std::string_view first, std::string_view second) {
    return joined({first, " and ", second, " cannot go together"});
}
std::string missing_operand(std::string_view what) { return joined({"missing operand ", what}); }
std::string extra_operand(std::string_view operand) { return joined({"extra operand '", operand, "'"}); }
std::string unknown_option(std::string_view shown) { return joined({"unknown option ", shown}); }
std::string needs_value(std::string_view shown) { return joined({"option ", shown, " needs a value"}); }
std::string takes_no_value(std::string_view shown) { return joined({"option ", shown, " takes no value"}); }
// The reason is often a finished message from not_a_whole_number: for --jobs with 0 the two give
// "--jobs: '0' is not a whole number from 1 to 1024".
std::string bad_value(std::string_view option, std::string_view reason) {
    return joined({option, ": ", reason});
}
std::string not_a_whole_number(std::string_view text, std::string_view least, std::string_view most) {
    return joined({"'", text, "' is not a whole number from ", least, " to ", most});
}

}  // namespace netsift::usage
