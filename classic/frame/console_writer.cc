// The console writer's screen model.
#include "classic/frame/console_writer.h"

#include <algorithm>

namespace netsift {

namespace {

void append_pending(ConsoleWriter& writer, char character) {
    // The column never passes the width while characters are appended, so the pending
    // line holds at most one row.
    if (writer.pending_length < screen_width) writer.pending[writer.pending_length++] = character;
}

// Blanks up to the next stop: column 10 gives 8 - 1 = 7, so the text goes on at column 17; column
// 78 gives 3, which fills the row.
int tab_spaces(int column) {
    return std::min(8 - (column - 1) % 8, screen_width - column + 1);
}

}  // namespace

// The row goes where the console's cursor stands, not where writer.column points, so pending text
// must be flushed before the cursor is moved.
void flush_pending_line(ConsoleWriter& writer, Platform& console) {
    if (writer.pending_length == 0) return;
    ScreenInfo info = console.screen_info();
    console.write_cells(info.cursor, std::string_view(writer.pending, static_cast<std::size_t>(writer.pending_length)),
                        info.attribute, last_screen_column_index);
    console.set_cursor({info.cursor.row, info.cursor.column + writer.pending_length});
    writer.pending_length = 0;
}

void console_new_line(Platform& console, char line_end) {
    ScreenInfo info = console.screen_info();
    CursorPosition cursor{info.cursor.row, 0};
    if (line_end == '\n') {
        // With 25 rows, a cursor on row 24 stays there and the contents scroll up instead.
        if (cursor.row < info.rows - 1) {
            ++cursor.row;
        } else {
            console.scroll_up_one_row(last_screen_column_index, ' ', info.attribute);
        }
    }
    console.set_cursor(cursor);
}

void put_console_text(ConsoleWriter& writer, Platform& console, std::string_view text) {
    for (char character : text) {
        // The wrap waits for a further character: 80 characters leave the column at 81, and the
        // row changes only when another one comes.
        if (writer.column > writer.width) {
            flush_pending_line(writer, console);
            console_new_line(console, '\n');
            writer.column = 1;
        }
        if (character == '\t') {
            int count = tab_spaces(writer.column);
            for (int space = 0; space < count; ++space) append_pending(writer, ' ');
            writer.column += count;
        } else if (character == '\n' || character == '\r') {
            // A carriage return also flushes first, then keeps the row, so later text overwrites
            // it from column 0.
            flush_pending_line(writer, console);
            console_new_line(console, character);
            writer.column = 1;
        } else {
            append_pending(writer, character);
            ++writer.column;
        }
    }
    // When off, the pending characters and the column carry over to the next call.
    if (writer.flush_at_end) flush_pending_line(writer, console);
}

}  // namespace netsift
