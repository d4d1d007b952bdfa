// Keys from the bytes a terminal sends, as the key events a console reports.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/platform.h"

namespace netsift {

struct DecodedKey {
    KeyEvent event;
    std::size_t length = 0;  // the bytes it took off the front
};

// True when the bytes are a lone Escape that may still be the start of a sequence:
// the caller waits a moment for the rest before decoding.
bool may_continue_as_sequence(std::string_view bytes);

// Takes one key off the front of bytes, which is not empty: an escape sequence when one
// follows the Escape byte, otherwise one byte. The terminal's erase character, like
// Backspace, is the Backspace key; a sequence of no known key is an enhanced key with
// scan code 0, which the pause ignores.
DecodedKey decode_key(std::string_view bytes, unsigned char erase_character);

}  // namespace netsift
