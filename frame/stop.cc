// The ends of a run: the normal end and user stop, the fatal error, and the pause.
#include "frame/stop.h"

#include <cstdlib>

#include "frame/output.h"

namespace netsift {

namespace {

const char* error_file_name = "qv.err";
bool crash_reported = false;

// The key that the current event still repeats, and how many more times.
int repeated_key = no_key;
int repeats_left = 0;

constexpr std::uint16_t first_modifier_key = 16;  // Shift, Ctrl and Alt are 16 to 18
constexpr std::uint16_t last_modifier_key = 18;
constexpr int enter_key = 13;
constexpr int line_feed_key = 10;
constexpr int keypad_enter_key = 284;
constexpr int backspace_key = 8;
constexpr int left_arrow_key = 331;
constexpr int last_echo_column = 78;

// The error file holds its lines ended by 13 10, whatever the platform.
void write_error_file_line(Platform& platform, std::string_view text) {
    std::size_t start = 0;
    while (true) {
        std::size_t line_end = text.find('\n', start);
        platform.write_error_file(text.substr(start, line_end - start));
        platform.write_error_file("\r\n");
        if (line_end == std::string_view::npos) return;
        start = line_end + 1;
    }
}

}  // namespace

void begin_stopping_state() {
    error_file_name = "qv.err";
    crash_reported = false;
    repeated_key = no_key;
    repeats_left = 0;
}

void stop_run(int exit_code, UserStop user_stop) {
    Platform& platform = output_platform();
    if (exit_code != 0 && user_stop == UserStop::no) {
        write_error_text("\n\nPress Enter...\n");
        char line[80];
        read_console_line(line);
    }
    if (output_channel().console_prepared) platform.finish_console();
    flush_output_streams();
    platform.exit_process(exit_code);
    std::abort();  // a call through the interface is not known to the compiler as final
}

void fatal_error(std::string_view message) {
    Platform& platform = output_platform();
    // A format error ends the write_formatted call it arose in; the report and the
    // pause's echo must reach the screen as they are written.
    set_flush_at_end(true);
    write_error_text("\nFatal run-time error:\n");
    write_error_text(message);
    write_error_text("\n\n");

    if (platform.create_error_file(error_file_name)) {
        write_error_file_line(platform, "Fatal run-time error:");
        write_error_file_line(platform, message);
        platform.close_error_file();
    }
    if (!crash_reported) {
        crash_reported = true;
        error_file_name = "qv_crash.err";
    }
    stop_run(1, UserStop::no);
}

int read_key() {
    Platform& platform = output_platform();
    while (repeats_left == 0) {
        KeyEvent event;
        if (!platform.read_key_event(event)) return no_key;
        if (!event.key_down) continue;
        if (event.virtual_key >= first_modifier_key && event.virtual_key <= last_modifier_key) continue;
        repeated_key = event.character != 0 && !event.enhanced ? event.character : 256 + event.scan_code;
        repeats_left = event.repeat_count;
    }
    --repeats_left;
    return repeated_key;
}

void move_cursor(int line, int column) {
    output_platform().set_cursor({line - 1, column - 1});
    set_writer_column(column);
}

void read_console_line(char (&line)[80]) {
    line[0] = '\0';
    // Without a console there is no keyboard to wait for: the pause ends at once.
    if (!output_channel().console_available) return;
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
