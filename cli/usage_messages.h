// Every usage message of the commands, one wording for each kind: the text after
// "netsift: COMMAND: " in CommandContext::usage_error.
#pragma once

#include <string>
#include <string_view>

namespace netsift::usage {

// "--json and --kv cannot go together"
std::string exclusive(std::string_view first, std::string_view second);
// "missing operand NETWORK"
std::string missing_operand(std::string_view what);
// "extra operand '10.0.0.2'"
std::string extra_operand(std::string_view operand);
// The option reader's: "unknown option --foo", "option --hosts needs a value",
// "option --all takes no value".
std::string unknown_option(std::string_view shown);
std::string needs_value(std::string_view shown);
std::string takes_no_value(std::string_view shown);
// "--top: 'x' is not a whole number from 0 to 18446744073709551615": an option's value
// and why it was refused.
std::string bad_value(std::string_view option, std::string_view reason);
// "'x' is not a whole number from 0 to 18446744073709551615", the reason of a number
// option's value outside the one rule (cli/number_option.h).
std::string not_a_whole_number(std::string_view text, std::string_view least, std::string_view most);

}  // namespace netsift::usage
