// The console writer: its own model of an 80-column screen, placed on the console's
// screen buffer through the platform.
#pragma once

#include <string_view>

#include "platform/platform.h"

namespace netsift {

inline constexpr int screen_width = 80;
inline constexpr int last_screen_column_index = screen_width - 1;

struct ConsoleWriter {
    int width = screen_width;
    int column = 1;  // the screen column the next character takes, from 1
    char pending[screen_width] = {};
    int pending_length = 0;
    bool flush_at_end = true;
};

// Places the text: tabs to stops every 8 columns, line feed and carriage return as line
// ends, a wrap past the width; flushes the pending line at the end when flush_at_end is on.
void put_console_text(ConsoleWriter& writer, Platform& console, std::string_view text);
// Writes the pending characters as one row of cells at the console's cursor.
void flush_pending_line(ConsoleWriter& writer, Platform& console);
// Moves the cursor to the start of its row and, for a line feed, one row down or scrolls.
void console_new_line(Platform& console, char line_end);

}  // namespace netsift
