// Placing the console writer's rows on a terminal with relative moves only.
#include "platform/terminal_output.h"

#include <algorithm>
#include <cstring>

#include "platform/code_page_437.h"

namespace netsift {

TerminalOutput::TerminalOutput(TerminalKind kind) : kind_(kind) {
    if (kind_.columns <= 0) kind_.columns = row_width;
    std::memset(shown_, ' ', sizeof shown_);
}

void TerminalOutput::put(std::string_view text) {
    const std::size_t take = std::min(text.size(), sizeof bytes_ - length_);
    std::memcpy(bytes_ + length_, text.data(), take);
    length_ += take;
}

void TerminalOutput::put_cell(char cell) {
    const auto byte = static_cast<unsigned char>(cell);
    if (byte >= 32 && byte < 127) {
        put(std::string_view(&cell, 1));
    } else {
        put(kind_.utf8 ? code_page_437_glyph(byte) : "?");
    }
}

// "ESC [ count final", as in ESC [ 3 A for three lines up.
void TerminalOutput::put_sequence(int count, char final_byte) {
    char text[16] = "\033[";
    std::size_t length = 2;
    char digits[12];
    std::size_t digit_count = 0;
    auto value = static_cast<unsigned>(count);
    do {
        digits[digit_count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (digit_count > 0) text[length++] = digits[--digit_count];
    text[length++] = final_byte;
    put(std::string_view(text, length));
}

void TerminalOutput::go_to(int line, int column) {
    if (line < line_) {
        // Without cursor control the cursor cannot go up: it stays on its line.
        if (kind_.cursor_control) {
            put_sequence(line_ - line, 'A');
            line_ = line;
        }
    }
    // A line feed goes down one line, or scrolls on the last, so the lines come into being.
    while (line_ < line) {
        put("\r\n");
        ++line_;
        terminal_column_ = 0;
        column_known_ = true;
    }
    lines_ = std::max(lines_, line_ + 1);
    if (column_known_ && terminal_column_ == column) return;
    if (column == 0) {
        put("\r");
    } else if (column_known_ && column < terminal_column_) {
        for (int step = column; step < terminal_column_; ++step) put("\b");
    } else if (kind_.cursor_control) {
        if (column_known_) {
            put_sequence(column - terminal_column_, 'C');
        } else {
            put_sequence(column + 1, 'G');
        }
    } else {
        // Plain text moves right only by writing: the line is drawn again from its start.
        put("\r");
        const int first = line_ * kind_.columns;
        for (int index = first; index < first + column && index < row_width; ++index) put_cell(shown_[index]);
    }
    terminal_column_ = column;
    column_known_ = true;
}

void TerminalOutput::write_cells(int column, std::string_view characters, int last_column) {
    const int last = std::min(last_column, row_width - 1);
    for (std::size_t index = 0; index < characters.size(); ++index) {
        const int cell = column + static_cast<int>(index);
        if (cell < 0) continue;
        if (cell > last) break;
        go_to(cell / kind_.columns, cell % kind_.columns);
        put_cell(characters[index]);
        shown_[cell] = characters[index];
        row_written_ = true;
        if (++terminal_column_ == kind_.columns) {
            terminal_column_ = kind_.columns - 1;
            column_known_ = false;
        }
    }
}

void TerminalOutput::set_column(int column) { column_ = std::clamp(column, 0, row_width); }

void TerminalOutput::new_row() {
    while (line_ < lines_ - 1) {
        put("\r\n");
        ++line_;
    }
    put("\r\n");
    line_ = 0;
    lines_ = 1;
    terminal_column_ = 0;
    column_known_ = true;
    column_ = 0;
    row_written_ = false;
    std::memset(shown_, ' ', sizeof shown_);
}

void TerminalOutput::show_cursor() { go_to(column_ / kind_.columns, column_ % kind_.columns); }

void TerminalOutput::finish() {
    if (row_written_ || column_ != 0) new_row();
}

}  // namespace netsift
