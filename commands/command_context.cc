// The messages and the end shared by the commands.
#include "commands/command_context.h"

namespace netsift {

// Gives the commands one wording for errors and one way to end. Messages go to err as they arise,
// while a failure of out is judged only in finish, which therefore has to be the last call of a
// run and supplies the exit code to return.
CommandContext::CommandContext(Files& files_, OutputStream& out_, OutputStream& err_,
                               std::string_view name_, std::string_view usage_)
    : files(files_), out(out_), err(err_), name(name_), usage(usage_) {}

void CommandContext::report(std::string_view input, std::string_view reason) {
    err.write("netsift: ");
    err.write(input);
    err.write(": ");
    err.write(reason);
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
    // Checked after the flush, since a failure may show only when the last buffered bytes go out.
    // A departed reader is excused only after end_quietly_when_reader_gone; exit_code then passes
    // unchanged.
    if (out.failed() && !(out.reader_gone() && quiet_when_reader_gone_)) {
        report("standard output", out.failure_reason());
        exit_code = output_failure_exit_code_;
    }
    err.flush();
    return exit_code;
}

}  // namespace netsift
