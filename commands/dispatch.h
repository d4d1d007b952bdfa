// From the command line to a command: the table of commands, the help and the version.
#pragma once

#include <span>
#include <string_view>

#include "commands/commands.h"
#include "platform/files.h"

namespace netsift {

using CommandRun = int (*)(CommandContext&, Arguments);

struct Command {
    std::string_view word;
    std::string_view summary;  // one line for `netsift --help`
    std::string_view usage;    // the usage lines, each ended by "\n"
    std::string_view details;  // the options and notes of `netsift WORD --help`
    CommandRun run;
    int failure_exit_code = 1;  // out of memory or a failed standard output; grep- and diff-like: 2
};

std::span<const Command> commands();
const Command* find_command(std::string_view word);

// The first arguments that start the commands' side; every other first argument belongs
// to the classic program.
bool is_command_word(std::string_view word);

// Runs the command line whose first argument is a command word; returns the exit code.
int run_command_line(int argc, char** argv, Files& files);

}  // namespace netsift
