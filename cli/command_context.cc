// The messages and the end shared by the commands.
#include "cli/command_context.h"

#include "address/text.h"
#include "io/escape.h"

namespace netsift {

namespace {

// The most bytes of an input a message shows, and of a reason, which may quote a whole
// argument ("unexpected argument ...").
constexpr std::size_t longest_input = 80;
constexpr std::size_t longest_reason = 240;

}  // namespace

void write_message_text(OutputStream& out, std::string_view text, std::size_t longest) {
    std::string shown;
    append_shown_text(shown, text, longest);
    out.write(shown);
}

CommandContext::CommandContext(Files& files_, OutputStream& out_, OutputStream& err_,
                               std::string_view name_, std::string_view usage_)
    : files(files_), out(out_), err(err_), name(name_), usage(usage_) {}

void CommandContext::report(std::string_view input, std::string_view reason) {
    err.write("netsift: ");
    write_message_text(err, input, longest_input);
    err.write(": ");
    write_message_text(err, reason, longest_reason);
    err.end_line();
}

void CommandContext::report_line(std::string_view input, std::uint64_t line, std::string_view reason) {
    err.write("netsift: ");
    write_message_text(err, input, longest_input);
    char number[decimal_text_capacity];
    char* end = write_decimal(number, line);
    err.write(":");
    err.write({number, static_cast<std::size_t>(end - number)});
    err.write(": ");
    write_message_text(err, reason, longest_reason);
    err.end_line();
}

int CommandContext::usage_error(std::string_view message) {
    report(name, message);
    err.write("Try 'netsift ");
    err.write(name);
    err.write(" --help'.");
    err.end_line();
    return 2;
}

bool CommandContext::would_wait_on_terminal(std::size_t input_count) {
    return input_count == 0 && files.standard_input_is_terminal();
}

int CommandContext::print_usage() {
    err.write_text(usage);
    err.write("Try 'netsift ");
    err.write(name);
    err.write(" --help'.");
    err.end_line();
    return 2;
}

void CommandContext::end_quietly_when_reader_gone() {
    files.ignore_broken_pipe();
    quiet_when_reader_gone_ = true;
}

int CommandContext::finish(int exit_code) {
    out.flush();
    if (out.failed() && !(out.reader_gone() && quiet_when_reader_gone_)) {
        report("standard output", out.failure_reason());
        exit_code = output_failure_exit_code_;
    }
    err.flush();
    return exit_code;
}

}  // namespace netsift
