// The output channel: where standard output and error-channel text go, and the console
// writer's own model of an 80-column screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace netsift {

inline constexpr int screen_width = 80;

struct ConsoleWriter {
    int width = screen_width;
    int column = 1;  // the screen column the next character takes, from 1
    char pending[screen_width];
    int pending_length = 0;
    bool flush_at_end = true;
};

// A fixed buffer, so that redirected output and the fatal path need no heap.
struct TextStream {
    char buffer[4096];
    std::size_t length = 0;
};

struct OutputChannel {
    bool console_prepared = false;
    bool stdout_is_console = false;
    bool console_available = false;
    TextStream standard_output;
    TextStream standard_error;  // console text when no console can be reached
    ConsoleWriter writer;
};

// Sets up the output state for a run on the platform: width 80, column 1, nothing prepared.
void begin_output(Platform& platform);
Platform& output_platform();
const OutputChannel& output_channel();

void write_text(std::string_view text);
void write_text(std::int64_t character_code);
void write_error_text(std::string_view text);
void put_console_text(std::string_view text);

void set_flush_at_end(bool on);
void flush_pending_line();
void set_writer_column(int column);
// Flushes the buffered streams to the platform; every stop runs it before the exit.
void flush_output_streams();

}  // namespace netsift
