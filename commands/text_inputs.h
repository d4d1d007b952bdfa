// The text inputs of a command, read in turn in blocks of whole lines.
#pragma once

#include <span>
#include <string_view>

#include "commands/command_context.h"
#include "commands/line_reader.h"
#include "commands/streamed_input.h"

namespace netsift {

// Hands each block of whole lines of each input ("-" standard input) to read(lines),
// which returns false to end the run. An input that cannot be opened or read is reported
// as "netsift: NAME: REASON", one that is standard output's own file is refused, and the
// others are still read; false when one could not.
template <class Read>
bool read_text_inputs(CommandContext& context, std::span<const std::string_view> paths, Read&& read) {
    bool readable = true;
    bool going = true;
    for (std::string_view path : paths) {
        if (!going) break;
        LineReader reader(context.files, path);
        if (open_streamed_input(context, reader) != StreamedInput::opened) {
            readable = false;
            continue;
        }
        std::string_view lines;
        while (going && reader.next_lines(lines)) going = read(lines);
        if (reader.failed()) {
            context.report(reader.name(), reader.reason());
            readable = false;
        }
    }
    return readable;
}

}  // namespace netsift
