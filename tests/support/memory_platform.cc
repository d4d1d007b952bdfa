// The in-memory platform of the tests.
#include "tests/support/memory_platform.h"

#include <cstring>

namespace netsift::testing {

// Stands in for a console and its process, holding the screen as a grid of cells that tests read
// back as text. Tests queue key events and set switches first; the overrides then draw into the
// grid, take keys off the queue and count calls. Drawing and scrolling clip to the grid, and
// drawing does not move the cursor.
MemoryPlatform::MemoryPlatform(int rows, int columns)
    : screen(static_cast<std::size_t>(rows), std::vector<Cell>(static_cast<std::size_t>(columns))) {}

std::string MemoryPlatform::row_text(int row) const {
    std::string text;
    for (const Cell& cell : screen.at(static_cast<std::size_t>(row))) text += cell.character;
    // In a blank row nothing is found, and npos + 1 is 0, so the whole text is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string MemoryPlatform::screen_text() const {
    // Blank rows are dropped only from the bottom; those between text stay as empty lines.
    int last = static_cast<int>(screen.size()) - 1;
    while (last >= 0 && row_text(last).empty()) --last;
    std::string text;
    for (int row = 0; row <= last; ++row) text += row_text(row) + "\n";
    return text;
}

void MemoryPlatform::type_text(std::string_view text) {
    for (char character : text) {
        KeyEvent event;
        // Through unsigned char, so a byte such as 0xDB becomes 219 and not a negative number.
        event.character = static_cast<unsigned char>(character);
        event.virtual_key = static_cast<unsigned char>(character);
        keys.push_back(event);
    }
}

void MemoryPlatform::type_key(KeyEvent event) { keys.push_back(event); }

std::size_t MemoryPlatform::program_path(char* buffer, std::size_t size) {
    // The check for size 0 also keeps size - 1 below from wrapping round.
    if (path.empty() || size == 0) return 0;
    // One byte is kept for the terminator: a buffer of 8 gets at most 7 characters, and the result
    // does not count the terminator.
    std::size_t length = path.size() < size - 1 ? path.size() : size - 1;
    std::memcpy(buffer, path.data(), length);
    buffer[length] = '\0';
    return length;
}

// The exception unwinds to the test, which can read the exit code; this keeps the promise not to
// return.
void MemoryPlatform::exit_process(int exit_code) { throw RunStopped{exit_code}; }

bool MemoryPlatform::replace_error_file(const char* name, std::string_view content) {
    if (!error_files_open) return false;
    files[name] = content;
    return true;
}

WriteResult MemoryPlatform::write_standard_output(std::string_view bytes) {
    // The reason points into this object's string, so it is good only while that string is
    // unchanged.
    if (!standard_output_failure.empty()) return {false, standard_output_failure.c_str()};
    standard_output += bytes;
    return {};
}

WriteResult MemoryPlatform::write_standard_error(std::string_view bytes) {
    standard_error += bytes;
    return {};
}

bool MemoryPlatform::prepare_console() {
    ++prepare_calls;
    // Needs standard output to be a console as well, while reach_console asks only whether one is
    // available.
    return stdout_is_console && console_available;
}

bool MemoryPlatform::reach_console() {
    ++reach_calls;
    return console_available;
}

ScreenInfo MemoryPlatform::screen_info() {
    return {static_cast<int>(screen.size()), static_cast<int>(screen.front().size()), cursor, attribute};
}

void MemoryPlatform::write_cells(CursorPosition at, std::string_view characters,
                                 std::uint16_t cell_attribute, int last_column) {
    if (at.row < 0 || at.row >= static_cast<int>(screen.size())) return;
    std::vector<Cell>& row = screen[static_cast<std::size_t>(at.row)];
    int column = at.column;
    for (char character : characters) {
        // Characters past last_column or the row's end are dropped; they do not wrap to the next
        // row.
        if (column > last_column || column >= static_cast<int>(row.size())) break;
        row[static_cast<std::size_t>(column)] = {character, cell_attribute};
        ++column;
    }
}

void MemoryPlatform::set_cursor(CursorPosition at) {
    // A position outside the buffer is refused, as a console refuses it.
    if (at.row < 0 || at.row >= static_cast<int>(screen.size())) return;
    if (at.column < 0 || at.column >= static_cast<int>(screen.front().size())) return;
    cursor = at;
}

void MemoryPlatform::scroll_up_one_row(int last_column, char fill, std::uint16_t fill_attribute) {
    // Goes from the top down, so each row is copied before it is overwritten. Columns right of
    // last_column keep their cells.
    for (std::size_t row = 0; row + 1 < screen.size(); ++row) {
        for (int column = 0; column <= last_column && column < static_cast<int>(screen[row].size()); ++column) {
            screen[row][static_cast<std::size_t>(column)] = screen[row + 1][static_cast<std::size_t>(column)];
        }
    }
    std::vector<Cell>& bottom = screen.back();
    for (int column = 0; column <= last_column && column < static_cast<int>(bottom.size()); ++column) {
        bottom[static_cast<std::size_t>(column)] = {fill, fill_attribute};
    }
}

bool MemoryPlatform::read_key_event(KeyEvent& event) {
    ++key_reads;
    // With no keys left the event is untouched, but the read has been counted.
    if (keys.empty()) return false;
    event = keys.front();
    keys.pop_front();
    return true;
}

}  // namespace netsift::testing
