// The ends of a run: the normal end and user stop, the fatal error, and a failed output.
#include "classic/frame/stop.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "classic/frame/output.h"
#include "classic/frame/pause.h"

namespace netsift {

namespace {

// One object, so that the run's stopping state shares a memory page: a run touches every
// page it writes, and each costs it the kernel's time.
struct StoppingState {
    const char* error_file_name = "qv.err";
    bool crash_reported = false;
    bool console_finished = false;  // a failed output found while flushing stops again
};
StoppingState stopping;

constexpr std::string_view error_file_heading = "Fatal run-time error:\r\n";
constexpr int failed_output_exit_code = 1;

// Room for every message the program builds itself; only a format error quoting a
// very long directive needs the heap, and running out of memory never does.
char error_file_buffer[1024];

void finish_console_once(Platform& platform) {
    if (stopping.console_finished || !output_channel().console_prepared) return;
    stopping.console_finished = true;
    platform.finish_console();
}

[[noreturn]] void end_process(Platform& platform, int exit_code) {
    platform.exit_process(exit_code);
    std::abort();  // a call through the interface is not known to the compiler as final
}

}  // namespace

std::string_view error_file_content(std::string_view message, char* buffer, std::size_t size,
                                    std::string& overflow) {
    std::size_t length = error_file_heading.size() + message.size() + 2;
    for (char character : message) length += character == '\n' ? 1 : 0;
    char* start = buffer;
    if (length > size) {
        overflow.resize(length);
        start = overflow.data();
    }
    char* next = start;
    std::memcpy(next, error_file_heading.data(), error_file_heading.size());
    next += error_file_heading.size();
    for (char character : message) {
        if (character == '\n') *next++ = '\r';
        *next++ = character;
    }
    *next++ = '\r';
    *next++ = '\n';
    return {start, length};
}

void begin_stopping_state() {
    stopping = StoppingState{};
    begin_pause_state();
}

void stop_run(int exit_code, UserStop user_stop) {
    Platform& platform = output_platform();
    if (exit_code != 0 && user_stop == UserStop::no) {
        write_error_text("\n\nPress Enter...\n");
        char line[80];
        read_console_line(line);
    }
    finish_console_once(platform);
    flush_output_streams();
    end_process(platform, exit_code);
}

void fatal_error(std::string_view message) {
    Platform& platform = output_platform();
    // A format error ends the write_formatted call it arose in; the report and the
    // pause's echo must reach the screen as they are written.
    set_flush_at_end(true);
    write_error_text("\nFatal run-time error:\n");
    write_error_text(message);
    write_error_text("\n\n");

    std::string overflow;
    platform.replace_error_file(stopping.error_file_name,
                                error_file_content(message, error_file_buffer, sizeof error_file_buffer, overflow));
    if (!stopping.crash_reported) {
        stopping.crash_reported = true;
        stopping.error_file_name = "qv_crash.err";
    }
    stop_run(1, UserStop::no);
}

void stop_for_failed_output(const char* reason) {
    Platform& platform = output_platform();
    finish_console_once(platform);
    // What went to standard error before comes first.
    flush_error_stream();
    // One write, so that the line stays whole beside other writers.
    char line[256];
    std::size_t length = 0;
    for (std::string_view piece : {std::string_view("netsift: standard output: "), std::string_view(reason),
                                   platform.line_end()}) {
        const std::size_t take = std::min(piece.size(), sizeof line - length);
        std::memcpy(line + length, piece.data(), take);
        length += take;
    }
    platform.write_standard_error(std::string_view(line, length));
    end_process(platform, failed_output_exit_code);
}

}  // namespace netsift
