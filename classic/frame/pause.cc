// The pause's line reader, its key source and its cursor moves.
#include "classic/frame/pause.h"

#include <cstdint>
#include <string_view>

#include "classic/frame/output.h"

namespace netsift {

namespace {

// The key that the current event still repeats, and how many more times.
struct Repeat {
    int key = no_key;
    int left = 0;
};
Repeat repeat;

constexpr std::uint16_t first_modifier_key = 16;  // Shift, Ctrl and Alt are 16 to 18
constexpr std::uint16_t last_modifier_key = 18;
constexpr int enter_key = 13;
constexpr int line_feed_key = 10;
constexpr int keypad_enter_key = 284;
constexpr int backspace_key = 8;
constexpr int left_arrow_key = 331;
constexpr int last_echo_column = 78;

}  // namespace

void begin_pause_state() {
    repeat = Repeat{};
}

int read_key() {
    Platform& platform = output_platform();
    while (repeat.left == 0) {
        KeyEvent event;
        if (!platform.read_key_event(event)) return no_key;
        if (!event.key_down) continue;
        if (event.virtual_key >= first_modifier_key && event.virtual_key <= last_modifier_key) continue;
        repeat.key = event.character != 0 && !event.enhanced ? event.character : 256 + event.scan_code;
        repeat.left = event.repeat_count;
    }
    --repeat.left;
    return repeat.key;
}

void move_cursor(int line, int column) {
    output_platform().set_cursor({line - 1, column - 1});
    set_writer_column(column);
}

void read_console_line(char (&line)[80]) {
    line[0] = '\0';
    // Without a console there is no keyboard to wait for: the pause ends at once.
    if (!reach_console()) return;
    ScreenInfo info = output_platform().screen_info();
    const int line_number = info.cursor.row + 1;
    const int start_column = info.cursor.column + 1;
    int column = start_column;
    while (true) {
        int key = read_key();
        if (key == no_key || key == enter_key || key == line_feed_key || key == keypad_enter_key) return;
        if (key == backspace_key || key == left_arrow_key) {
            if (column > start_column) {
                --column;
                move_cursor(line_number, column);
                put_console_text(" ");
                move_cursor(line_number, column);
                line[column - start_column] = '\0';
            }
        } else if (key >= 26 && key <= 127) {
            if (column <= last_echo_column) {
                const char character = static_cast<char>(key);
                put_console_text(std::string_view(&character, 1));
                line[column - start_column] = character;
                line[column - start_column + 1] = '\0';
                ++column;
            }
        }
    }
}

}  // namespace netsift
