// Opening a text input that a command reads while it writes what it finds.
#pragma once

#include "commands/command_context.h"
#include "commands/line_reader.h"

namespace netsift {

enum class StreamedInput {
    opened,
    unreadable,     // could not be opened; reported
    is_the_output,  // the file standard output appends to; reported and not read
};

// Opens the reader ("-": standard input) of a command that streams its input into its
// output. A file that is standard output itself (`>> FILE`) is refused, since reading it
// would read the lines just written, for ever: "netsift: NAME: input file is also the output".
StreamedInput open_streamed_input(CommandContext& context, LineReader& reader);

}  // namespace netsift
