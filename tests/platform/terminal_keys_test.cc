// Keys decoded from a terminal's bytes, case by case.
#include "platform/terminal_keys.h"

#include <gtest/gtest.h>

namespace netsift {
namespace {

// Checks that decode_key takes one key off the front of a byte string and reports how many bytes
// it used, leaving what follows, as in "ab" where only the first byte goes. The loop compares
// length and scan code for each row of the table. A second test covers may_continue_as_sequence.
struct KeyCase {
    const char* what;
    std::string_view bytes;
    unsigned char character;  // 0: an enhanced key
    std::uint16_t scan_code;
    std::size_t length;
};

// Passed to decode_key as the terminal's erase key, which is why "\x7f" must come out as character
// 8 with scan code 14.
constexpr unsigned char delete_erase = 127;

TEST(TerminalKeys, DecodesOneKeyOffTheFront) {
    const KeyCase cases[] = {
        {"a character", "ab", 'a', 0, 1},
        {"Enter", "\r", 13, 28, 1},
        {"the terminal's erase key is Backspace", "\x7f", 8, 14, 1},
        {"so is Backspace itself", "\b", 8, 14, 1},
        {"the Left arrow", "\x1b[D", 0, 75, 3},
        {"the Left arrow in application mode", "\x1bOD", 0, 75, 3},
        {"the keypad's Enter", "\x1bOM", 0, 28, 3},
        {"F5", "\x1b[15~x", 0, 63, 5},
        {"a sequence of no known key, such as a cursor report", "\x1b[5;1R", 0, 0, 6},
        {"a sequence cut short takes what came", "\x1b[1", 0, 0, 3},
        {"Escape followed by a character is Escape alone", "\x1bx", 27, 1, 1},
    };
    for (const KeyCase& row : cases) {
        const DecodedKey key = decode_key(row.bytes, delete_erase);
        EXPECT_EQ(key.length, row.length) << row.what;
        EXPECT_EQ(key.event.scan_code, row.scan_code) << row.what;
        // Rows with character 0 must set the enhanced flag; the event's character is not compared
        // for them.
        if (row.character == 0) {
            EXPECT_TRUE(key.event.enhanced) << row.what;
        } else {
            EXPECT_FALSE(key.event.enhanced) << row.what;
            EXPECT_EQ(key.event.character, row.character) << row.what;
        }
    }
}

// A lone Escape byte could still be the start of an arrow key such as "\x1b[D"; a second byte
// settles that.
TEST(TerminalKeys, OnlyALoneEscapeWaitsForMore) {
    EXPECT_TRUE(may_continue_as_sequence("\x1b"));
    EXPECT_FALSE(may_continue_as_sequence("\x1b["));
    EXPECT_FALSE(may_continue_as_sequence("a"));
}

}  // namespace
}  // namespace netsift
