// Text inside JSON strings, for the commands' JSON Lines.
#pragma once

#include <string_view>

#include "commands/output_stream.h"

namespace netsift {

// The text as the inside of a JSON string: quote, backslash and control bytes escaped,
// valid UTF-8 kept, and each byte that is no part of valid UTF-8 written as U+FFFD, so
// that the output is always valid JSON.
void write_json_string_content(OutputStream& out, std::string_view text);

}  // namespace netsift
