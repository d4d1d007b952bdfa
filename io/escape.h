// Outside text written safely: shown on a terminal, into JSON strings and POSIX shell words.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "io/output_stream.h"
#include "io/piece_output.h"

namespace netsift {

// The length of the valid UTF-8 sequence at text[at], or 0 when the byte there starts none
// (an overlong form, a surrogate, a code point above U+10FFFF, a cut or stray byte).
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

// Outside text (an input, a file name, a label) as it may be shown on a terminal, so that no
// byte of it can steer the terminal: printable ASCII and valid UTF-8 as they are; control
// bytes, DEL, the C1 controls and each byte that is no part of valid UTF-8 as \xNN. A text
// longer than `longest` bytes is cut after as many, at a character's end, followed by "...".
void append_shown_text(std::string& out, std::string_view text,
                       std::size_t longest = std::numeric_limits<std::size_t>::max());

// The text as a command's output shows it: escaped as above when `on_terminal`, else as it
// is, since a pipe or a file takes the bytes (text lines that sift passes through are
// never given here: they stay as they came, as grep keeps them).
std::string shown_text(std::string_view text, bool on_terminal);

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
