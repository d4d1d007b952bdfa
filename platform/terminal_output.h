// The bytes that show the console writer's screen on a terminal that is never asked where
// its cursor is. The run starts wherever the shell left the cursor: rows below are reached
// by line feeds, columns by moves from the last position the bytes themselves set. A row
// wider than the terminal goes on over the terminal's next lines, so nothing is cut.
#pragma once

#include <cstddef>
#include <string_view>

namespace netsift {

struct TerminalKind {
    int columns = 80;            // the terminal's width
    bool cursor_control = true;  // false: plain text, line ends and backspaces, no escape sequence
    bool utf8 = false;           // a cell that is no printable ASCII shows its code page 437 glyph, else "?"
};

class TerminalOutput {
public:
    // The widest row the console writer has, and one column past it for its cursor.
    static constexpr int row_width = 80;

    explicit TerminalOutput(TerminalKind kind);

    // Cells of the writer's current row from the column on, cut after last_column.
    void write_cells(int column, std::string_view characters, int last_column);
    // The writer's cursor column on its row; nothing is sent until it matters.
    void set_column(int column);
    int column() const { return column_; }
    // The writer's line feed: its next row starts below all that this one took.
    void new_row();
    // The terminal's cursor where the writer's stands, before a key is read.
    void show_cursor();
    // The last bytes of a run: what the shell writes next starts on a line of its own.
    void finish();

    std::string_view bytes() const { return {bytes_, length_}; }
    void clear_bytes() { length_ = 0; }
    // Room left before the bytes must be handed on; no call adds more than a row's worth.
    static constexpr std::size_t bytes_per_call = 2048;
    bool needs_handing_on() const { return length_ > sizeof bytes_ - bytes_per_call; }

private:
    void go_to(int line, int column);
    void put(std::string_view text);
    void put_cell(char cell);
    void put_sequence(int count, char final_byte);

    TerminalKind kind_;
    int column_ = 0;  // the writer's cursor, 0 to row_width
    // The terminal's own cursor, counted from the first terminal line of the writer's row;
    // after the last column of a line its column is not known (the terminal waits there
    // to wrap).
    int line_ = 0;
    int terminal_column_ = 0;
    bool column_known_ = true;
    int lines_ = 1;  // the terminal lines the writer's row has reached
    bool row_written_ = false;
    char shown_[row_width];  // the row's cells as shown, for redrawing without cursor control
    char bytes_[8192];
    std::size_t length_ = 0;
};

}  // namespace netsift
