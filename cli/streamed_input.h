// Opening a text input that a command reads while it writes what it finds.
#pragma once

#include <span>
#include <string_view>

#include "cli/command_context.h"
#include "io/line_reader.h"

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

// What became of the inputs of a run: some could not be opened or read, some were the
// output and were refused.
struct StreamedInputs {
    bool unreadable = false;
    bool refused = false;

    bool all_read() const { return !unreadable && !refused; }
};

// Opens each input in turn (none: standard input) as above and hands its reader to
// read(reader), until the inputs end or standard output fails. An input that cannot be
// opened or read, or that is the output, is reported and the next one is read.
template <class Read>
StreamedInputs read_each_streamed_input(CommandContext& context, std::span<const std::string_view> paths,
                                        Read&& read) {
    static constexpr std::string_view standard_input[] = {"-"};
    if (paths.empty()) paths = standard_input;
    StreamedInputs inputs;
    for (std::string_view path : paths) {
        if (context.out.failed()) break;
        LineReader reader(context.files, path);
        switch (open_streamed_input(context, reader)) {
            case StreamedInput::opened: break;
            case StreamedInput::unreadable: inputs.unreadable = true; continue;
            case StreamedInput::is_the_output: inputs.refused = true; continue;
        }
        read(reader);
        if (reader.failed()) {
            context.report(reader.name(), reader.reason());
            inputs.unreadable = true;
        }
    }
    return inputs;
}

// The same; false when an input could not be read or was refused.
template <class Read>
bool for_each_streamed_input(CommandContext& context, std::span<const std::string_view> paths, Read&& read) {
    return read_each_streamed_input(context, paths, read).all_read();
}

}  // namespace netsift
