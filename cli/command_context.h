// What a command runs with: the files, its two output streams and its name, and the
// messages and the end every command shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "io/output_stream.h"
#include "platform/files.h"

namespace netsift {

// Outside text (an input, a line, a file name, an option) as a message quotes it, so that
// no byte of it can steer a terminal: printable ASCII and valid UTF-8 as they are; control
// bytes, DEL, the C1 controls and each byte that is no part of valid UTF-8 as \xNN. A text
// longer than `longest` bytes is cut after as many, at a character's end, followed by "...".
void write_message_text(OutputStream& out, std::string_view text, std::size_t longest);

class CommandContext {
public:
    CommandContext(Files& files, OutputStream& out, OutputStream& err, std::string_view name,
                   std::string_view usage);

    Files& files;
    OutputStream& out;
    OutputStream& err;
    std::string_view name;   // "info"
    std::string_view usage;  // the usage lines of its help, each ended by "\n"

    // "netsift: INPUT: REASON" on standard error, both quoted as write_message_text does.
    void report(std::string_view input, std::string_view reason);
    // "netsift: INPUT:LINE: REASON", for a line of a file.
    void report_line(std::string_view input, std::uint64_t line, std::string_view reason);
    // "netsift: NAME: MESSAGE" and "Try 'netsift NAME --help'." on standard error; returns 2.
    int usage_error(std::string_view message);
    // True when the command would read standard input (no input was named) while it is a
    // terminal: the command then ends with print_usage() instead of waiting.
    bool would_wait_on_terminal(std::size_t input_count);
    // The usage and the "Try" line on standard error; returns 2.
    int print_usage();

    // A reader that stops early (`| head`) then ends the run quietly, with the exit code
    // the command has reached, once standard output has gone. The command table asks it
    // of every command before the command runs.
    void end_quietly_when_reader_gone();
    // The exit code of a run whose standard output failed; grep-like commands use 2. The
    // command table sets it, from the command's row, before the command runs.
    void set_output_failure_exit_code(int exit_code) { output_failure_exit_code_ = exit_code; }

    // Flushes both streams; a failed standard output turns the exit code into the output
    // failure code (never 0), with "netsift: standard output: REASON".
    int finish(int exit_code);

private:
    bool quiet_when_reader_gone_ = false;
    int output_failure_exit_code_ = 1;
};

}  // namespace netsift
