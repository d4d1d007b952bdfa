// The bytes that place the console writer's rows on a terminal, case by case.
#include "platform/terminal_output.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace netsift {
namespace {

// Runs short scripts of calls against a TerminalOutput and compares all the bytes it gathered with
// an exact string. Each table row names a kind of terminal, the calls to make and the bytes
// expected. The two helpers stand for what a writer does most: put text at the cursor and move on,
// or wipe the character before it. A separate test looks for stray escape bytes on a terminal
// without cursor control.
struct OutputCase {
    const char* what;  // the behaviour, or the fault the row guards against
    TerminalKind kind;
    std::function<void(TerminalOutput&)> steps;
    std::string bytes;
};

// The values are the width in columns, whether cursor control works and whether the terminal takes
// UTF-8.
constexpr TerminalKind wide{80, true, true};
constexpr TerminalKind narrow{20, true, true};
constexpr TerminalKind dumb{80, false, true};

// The pause's Backspace: one column back, a blank there, and back again.
void erase_one(TerminalOutput& screen) {
    // Read before any move, since column() follows set_column.
    const int column = screen.column() - 1;
    screen.set_column(column);
    screen.write_cells(column, " ", 79);
    screen.set_column(column);
    // As the expected bytes show, set_column sends nothing by itself. The last step back goes out
    // here: for "abc" the first "\b" and the blank come from write_cells, the second "\b" from
    // this call.
    screen.show_cursor();
}

// write_cells leaves the logical column alone, so the helper advances it by the text's size. This
// holds for text of one byte per cell.
void write_at_cursor(TerminalOutput& screen, std::string_view text) {
    screen.write_cells(screen.column(), text, 79);
    screen.set_column(screen.column() + static_cast<int>(text.size()));
}

TEST(TerminalOutput, PlacesRowsWithRelativeMovesOnly) {
    const OutputCase cases[] = {
        {"cells start where the shell left the cursor", wide,
         [](TerminalOutput& screen) { screen.write_cells(0, "abc", 79); }, "abc"},
        {"a row is cut after the writer's 80 columns", wide,
         [](TerminalOutput& screen) { screen.write_cells(0, std::string(85, 'x'), 79); }, std::string(80, 'x')},
        {"a line feed goes below", wide,
         [](TerminalOutput& screen) {
             write_at_cursor(screen, "ab");
             screen.new_row();
             write_at_cursor(screen, "c");
         },
         "ab\r\nc"},
        {"cells that go on where the last ended need no move", wide,
         [](TerminalOutput& screen) {
             write_at_cursor(screen, "ab");
             write_at_cursor(screen, "cd");
         },
         "abcd"},
        {"a step back is a backspace", wide,
         [](TerminalOutput& screen) {
             write_at_cursor(screen, "abc");
             erase_one(screen);
         },
         "abc\b \b"},
        {"a step right is a relative move", wide,
         [](TerminalOutput& screen) {
             write_at_cursor(screen, "a");
             // After "a" the cursor is in column 1, so reaching column 5 takes four steps right:
             // "\033[4C".
             screen.write_cells(5, "b", 79);
         },
         "a\033[4Cb"},
        {"a carriage return goes to the row's start", wide,
         [](TerminalOutput& screen) {
             write_at_cursor(screen, "abc");
             screen.write_cells(0, "x", 79);
         },
         "abc\rx"},
        // A pane of 20 columns showed "last = 192.168. 10.1", the rest cut.
        {"a row wider than the terminal goes on over its next line", narrow,
         [](TerminalOutput& screen) { screen.write_cells(0, "last = 192.168. 10.126 ", 79); },
         "last = 192.168. 10.1\r\n26 "},
        {"a line feed after a row of two lines goes below both", narrow,
         [](TerminalOutput& screen) {
             // 25 cells fill one line of 20 and 5 cells of the next, so the line feed must start
             // from the second line.
             write_at_cursor(screen, std::string(25, 'a'));
             screen.new_row();
         },
         std::string(20, 'a') + "\r\n" + std::string(5, 'a') + "\r\n"},
        {"Backspace across the terminal's line boundary", narrow,
         [](TerminalOutput& screen) {
             // The 21st cell is alone on the second line. The first erase returns to that line's
             // start with "\r"; the second targets column 19, so it goes up one line and 19 right.
             // Having written the last column, it returns there with the 1-based "\033[20G".
             write_at_cursor(screen, std::string(21, 'a'));
             erase_one(screen);
             erase_one(screen);
         },
         std::string(20, 'a') + "\r\na" + "\r \r" + "\033[1A\033[19C \033[20G"},
        // At 23 columns the shell's next prompt overwrote the report's last line.
        {"a line exactly as wide as the terminal, then the prompt on a line of its own",
         TerminalKind{23, true, true},
         [](TerminalOutput& screen) {
             // The text is exactly 23 characters long, so it fills the line and finish must still
             // send one line end.
             write_at_cursor(screen, "available hosts=    62 ");
             screen.finish();
         },
         "available hosts=    62 \r\n"},
        {"the end after a carriage return keeps the row's text", wide,
         [](TerminalOutput& screen) {
             write_at_cursor(screen, "abc");
             // No bytes are expected for this move, as nothing is written at column 0 before the
             // end.
             screen.set_column(0);
             screen.finish();
         },
         "abc\r\n"},
        {"the end on an empty row sends nothing", wide,
         [](TerminalOutput& screen) {
             write_at_cursor(screen, "abc");
             // The only line end expected is this one; finish must not add a second.
             screen.new_row();
             screen.finish();
         },
         "abc\r\n"},
        // TERM=dumb got escape sequences.
        {"without cursor control a step right redraws the line", dumb,
         [](TerminalOutput& screen) {
             write_at_cursor(screen, "ab");
             // The line is sent again from its start: "ab", three blanks for columns 2 to 4, then
             // "c" in column 5.
             screen.write_cells(5, "c", 79);
         },
         "ab\rab   c"},
        {"without cursor control the pause's Backspace is plain", dumb,
         [](TerminalOutput& screen) {
             write_at_cursor(screen, "ab");
             erase_one(screen);
             screen.finish();
         },
         "ab\b \b\r\n"},
        {"control bytes show their code page 437 glyphs", wide,
         [](TerminalOutput& screen) { screen.write_cells(0, "\x1b\x01\xdb", 79); }, "←☺█"},
        {"and a question mark where the terminal is not UTF-8", TerminalKind{80, true, false},
         [](TerminalOutput& screen) { screen.write_cells(0, "\x1b\x01\xdb", 79); }, "???"},
    };
    for (const OutputCase& row : cases) {
        // A new screen for each row, so no column or bytes carry over from the row before.
        TerminalOutput screen(row.kind);
        row.steps(screen);
        EXPECT_EQ(std::string(screen.bytes()), row.bytes) << row.what;
    }
}

TEST(TerminalOutput, NoEscapeByteWithoutCursorControl) {
    TerminalOutput screen(dumb);
    // The typed Escape must come out as a glyph, so an escape byte found below could come from the
    // text or from a move. The steps after it go right, back, down and to the end.
    write_at_cursor(screen, "\x1b typed Escape");
    screen.write_cells(40, "far right", 79);
    screen.set_column(3);
    screen.show_cursor();
    screen.new_row();
    screen.finish();
    EXPECT_EQ(std::string(screen.bytes()).find('\033'), std::string::npos) << screen.bytes();
}

}  // namespace
}  // namespace netsift
