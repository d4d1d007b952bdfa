// Outside text written safely into JSON strings and POSIX shell words.
#pragma once

#include <cstddef>
#include <string_view>

#include "io/output_stream.h"
#include "io/piece_output.h"

namespace netsift {

// The length of the valid UTF-8 sequence at text[at], or 0 when the byte there starts none
// (an overlong form, a surrogate, a code point above U+10FFFF, a cut or stray byte).
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

// The text as the inside of a JSON string: quote, backslash and control bytes escaped,
// valid UTF-8 kept, and each byte that is no part of valid UTF-8 written as U+FFFD, so
// that the output is always valid JSON.
void write_json_string_content(OutputStream& out, std::string_view text);
void write_json_string_content(PieceOutput& out, std::string_view text);

// The text as one POSIX shell word: as it is when every byte is safe, else in single
// quotes, each quote in it written '\''.
void write_shell_word(OutputStream& out, std::string_view text);
void write_shell_word(PieceOutput& out, std::string_view text);

}  // namespace netsift
