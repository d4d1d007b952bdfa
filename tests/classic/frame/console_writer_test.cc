// The console writer's screen model, cell by cell, and where each channel's text goes.
#include "classic/frame/console_writer.h"

#include <gtest/gtest.h>

#include "classic/frame/output.h"
#include "classic/frame/stop.h"
#include "tests/support/run_harness.h"

namespace netsift {
namespace {

using testing::MemoryPlatform;

// The row and column (both from 0) at which the console's cursor stands.
std::pair<int, int> cursor_of(const MemoryPlatform& platform) {
    return {platform.cursor.row, platform.cursor.column};
}

// Tab stops stand at columns 1, 9, 17 and so on. From column 5 a tab writes 4 blanks to reach 9;
// from 77 it writes 4, filling columns 77 to 80.
TEST(ConsoleWriter, TabsStopEveryEightColumnsAndNeverPassTheWidth) {
    struct TabCase {
        int start_column;  // from 1
        int spaces;
    };
    // A new platform and run per case put the column counter back to 1.
    for (TabCase example : {TabCase{1, 8}, TabCase{5, 4}, TabCase{77, 4}, TabCase{80, 1}}) {
        MemoryPlatform platform;
        begin_test_run(platform);
        write_text(std::string(static_cast<std::size_t>(example.start_column - 1), 'x') + "\t|");
        std::string expected = std::string(static_cast<std::size_t>(example.start_column - 1), 'x') +
                               std::string(static_cast<std::size_t>(example.spaces), ' ') + "|";
        // A bar that would stand at column 81 starts the next row.
        if (expected.size() > 80) {
            // For start column 77 the expected text is 76 letters, 4 blanks and the bar, 81
            // characters, so the bar falls on the second row. The trailing blanks are cut because
            // row_text leaves them out.
            std::string first_row = expected.substr(0, 80);
            first_row.erase(first_row.find_last_not_of(' ') + 1);
            EXPECT_EQ(platform.row_text(0), first_row) << example.start_column;
            EXPECT_EQ(platform.row_text(1), "|") << example.start_column;
        } else {
            EXPECT_EQ(platform.row_text(0), expected) << example.start_column;
        }
    }
}

// The wrap waits for the 81st character; the 80th alone does not move to the next row.
TEST(ConsoleWriter, The81stCharacterStartsTheNextRow) {
    MemoryPlatform platform;
    begin_test_run(platform);
    write_text(std::string(80, 'a') + "b");
    EXPECT_EQ(platform.row_text(0), std::string(80, 'a'));
    EXPECT_EQ(platform.row_text(1), "b");
    EXPECT_EQ(cursor_of(platform), std::make_pair(1, 1));
}

// A single line feed after a full row therefore moves the cursor down two rows.
TEST(ConsoleWriter, EightyCharactersAndALineFeedLeaveAnEmptyRowBelow) {
    MemoryPlatform platform;
    begin_test_run(platform);
    write_text(std::string(80, 'a') + "\n");
    EXPECT_EQ(platform.row_text(0), std::string(80, 'a'));
    // The 81st column wraps first, then the line feed ends the empty row.
    EXPECT_EQ(platform.row_text(1), "");
    EXPECT_EQ(cursor_of(platform), std::make_pair(2, 0));
}

// Returning to the row start erases nothing: "cdef" survives because just two cells are
// overwritten.
TEST(ConsoleWriter, CarriageReturnGoesBackToTheRowStart) {
    MemoryPlatform platform;
    begin_test_run(platform);
    write_text("abcdef\rXY");
    EXPECT_EQ(platform.row_text(0), "XYcdef");
    EXPECT_EQ(cursor_of(platform), std::make_pair(0, 2));
}

// Escape and bell each fill one cell; neither is acted on.
TEST(ConsoleWriter, ControlCharactersAreCellsLikeAnyOther) {
    MemoryPlatform platform;
    begin_test_run(platform);
    write_text("a\x1b\x07z");
    EXPECT_EQ(platform.row_text(0), "a\x1b\x07z");
}

// Writing begins on the last of three rows, so each of the three line feeds scrolls. "top" is
// pushed off the screen, leaving "middle", "bottom" and "last".
TEST(ConsoleWriter, LineFeedOnTheLastRowScrollsOnlyTheFirst80Columns) {
    MemoryPlatform platform(3, 100);
    for (int row = 0; row < 3; ++row) {
        // Marks column index 90 of each row with its row number, so a scroll that moved the full
        // 100 columns would show.
        platform.screen[static_cast<std::size_t>(row)][90].character = static_cast<char>('0' + row);
    }
    platform.cursor = {2, 0};
    begin_test_run(platform);
    write_text("top\nmiddle\nbottom");
    write_text("\nlast");
    // Compares the start of the row alone, since the mark at index 90 is also part of it.
    EXPECT_EQ(platform.row_text(0).substr(0, 6), "middle");
    EXPECT_EQ(platform.row_text(1).substr(0, 6), "bottom");
    EXPECT_EQ(platform.row_text(2).substr(0, 4), "last");
    // The cells right of column index 79 stayed where they were.
    EXPECT_EQ(platform.screen[0][90].character, '0');
    EXPECT_EQ(platform.screen[2][90].character, '2');
}

// Ten of the 16 characters fit in column indexes 70 to 79; "abcdef" is lost, not carried to the
// next row.
TEST(ConsoleWriter, ACursorMidRowBeforeTheFirstWriteCutsTheFirstRow) {
    MemoryPlatform platform;
    platform.cursor = {0, 70};
    begin_test_run(platform);
    write_text("0123456789abcdef");
    // The column counter starts at 1, so nothing wraps before 80 characters; the cells
    // beyond screen column 80 are cut off.
    EXPECT_EQ(platform.row_text(0), std::string(70, ' ') + "0123456789");
    EXPECT_EQ(platform.row_text(1), "");
}

TEST(ConsoleWriter, CellsTakeTheCurrentAttribute) {
    MemoryPlatform platform;
    platform.attribute = 0x1e;
    begin_test_run(platform);
    write_text("x");
    EXPECT_EQ(platform.screen[0][0].attribute, 0x1e);
}

// After 75 characters on one channel, the other has five columns left: five of its eight letters
// fit and three wrap.
TEST(OutputChannel, TheColumnIsSharedByBothChannels) {
    MemoryPlatform platform;
    begin_test_run(platform);
    write_text(std::string(75, 'o'));
    write_error_text("eeeeeeee");
    EXPECT_EQ(platform.row_text(0), std::string(75, 'o') + "eeeee");
    EXPECT_EQ(platform.row_text(1), "eee");
}

// Each line feed becomes 13 10 even after a carriage return, so "\r\n" arrives as 13 13 10. The
// tab is passed on unexpanded, unlike on the console.
TEST(OutputChannel, RedirectedOutputIsATextStreamAndErrorTextStaysOnTheConsole) {
    MemoryPlatform platform;
    platform.stdout_is_console = false;
    begin_test_run(platform);
    write_text("\nip   = ");
    write_text(std::int64_t{'A'} + 256);  // one character: the code's low 8 bits
    write_error_text("\nto the console\n");
    write_text("\tend\r\n");
    // Redirected text can still sit in a buffer, so it is flushed before the bytes are compared.
    flush_output_streams();
    EXPECT_EQ(platform.standard_output, "\r\nip   = A\tend\r\r\n");
    EXPECT_EQ(platform.row_text(1), "to the console");
    // Several writes on both channels share a single preparation.
    EXPECT_EQ(platform.prepare_calls, 1);
}

// Error text falls back to a text stream of its own, with the same line-feed conversion as
// standard output.
TEST(OutputChannel, WithoutAConsoleErrorTextGoesToStandardError) {
    MemoryPlatform platform;
    platform.console_available = false;
    begin_test_run(platform);
    write_text("out\n");
    write_error_text("err\n");
    flush_output_streams();
    EXPECT_EQ(platform.standard_output, "out\r\n");
    EXPECT_EQ(platform.standard_error, "err\r\n");
    EXPECT_EQ(platform.screen_text(), "");
}

// 200 lines of 100 characters make 20000 written and 20200 expected, as each line feed gains a
// carriage return. Nothing may be lost or reordered where a buffer fills up.
TEST(OutputChannel, LongRedirectedOutputArrivesWhole) {
    MemoryPlatform platform;
    platform.stdout_is_console = false;
    begin_test_run(platform);
    std::string line(99, 'x');
    for (int count = 0; count < 200; ++count) write_text(line + "\n");
    flush_output_streams();
    std::string expected;
    for (int count = 0; count < 200; ++count) expected += line + "\r\n";
    EXPECT_EQ(platform.standard_output, expected);
}

// A run that stops without writing must leave the console alone: with nothing prepared, there is
// nothing to finish either.
TEST(OutputChannel, NothingIsPreparedUntilTheFirstWrite) {
    MemoryPlatform platform;
    EXPECT_EQ(testing::run_in_memory(platform, {}, [] { stop_run(0, UserStop::no); }), 0);
    EXPECT_EQ(platform.prepare_calls, 0);
    EXPECT_EQ(platform.finish_calls, 0);
}

}  // namespace
}  // namespace netsift
