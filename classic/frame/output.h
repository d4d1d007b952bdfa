// The output channel: where standard output and error-channel text go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "classic/frame/console_writer.h"
#include "platform/platform.h"

namespace netsift {

// A fixed buffer, so that redirected output and the fatal path need no heap. Line feeds
// go out as the bytes 13 and 10.
struct TextStream {
    std::size_t length = 0;
    char buffer[4096] = {};
};

struct OutputChannel {
    bool console_prepared = false;
    bool stdout_is_console = false;
    // Whether a console can be reached is asked only when console text comes that is
    // not standard output's, so a report on a redirected stream never opens one.
    bool console_reached = false;
    bool console_available = false;
    // The small state first, then the buffers: a run touches the memory pages it writes,
    // and a report run writes standard output's first bytes alone.
    ConsoleWriter writer;
    TextStream standard_output;
    TextStream standard_error;  // console text when no console can be reached
};

// The platform that the run's output goes to.
void set_output_platform(Platform& platform);
// Sets the output state of a fresh run: width 80, column 1, nothing prepared, nothing
// buffered. The program is loaded with this state.
void begin_output();
Platform& output_platform();
const OutputChannel& output_channel();

void write_text(std::string_view text);
// The one character whose code is the number's low 8 bits.
void write_text(std::int64_t character_code);
void write_error_text(std::string_view text);
// Console text, placed by the console writer; the pause's echo uses it.
void put_console_text(std::string_view text);

void set_flush_at_end(bool on);
void flush_pending_line();
void set_writer_column(int column);
// Whether a console can be reached; asked of the platform the first time only.
bool reach_console();
// Hands the buffered streams to the platform; every stop runs it before the exit. A
// standard output that cannot take them ends the run (stop_for_failed_output).
void flush_output_streams();
// Hands over the error channel's stream alone, for a stop that must not write
// standard output again.
void flush_error_stream();

}  // namespace netsift
