// The text inputs of the commands that read text as it stands (sift, tally): each named
// file in turn, standard input for "-" or for none.
#pragma once

#include <span>
#include <string_view>

#include "commands/command_context.h"
#include "commands/line_reader.h"

namespace netsift {

// Opens each input in turn and hands its reader to read(reader), until the inputs end or
// standard output fails. An input that cannot be opened or read is reported and the next
// one is read; false when that happened.
template <class Read>
bool for_each_input(CommandContext& context, std::span<const std::string_view> paths, Read&& read) {
    static constexpr std::string_view standard_input[] = {"-"};
    if (paths.empty()) paths = standard_input;
    bool readable = true;
    for (std::string_view path : paths) {
        if (context.out.failed()) break;
        LineReader reader(context.files, path);
        if (!reader.open()) {
            context.report(reader.name(), reader.reason());
            readable = false;
            continue;
        }
        read(reader);
        if (reader.failed()) {
            context.report(reader.name(), reader.reason());
            readable = false;
        }
    }
    return readable;
}

// Hands each block of whole lines of the inputs to take(lines), as above.
template <class Take>
bool read_text_inputs(CommandContext& context, std::span<const std::string_view> paths, Take&& take) {
    return for_each_input(context, paths, [&](LineReader& reader) {
        std::string_view lines;
        while (!context.out.failed() && reader.next_lines(lines)) take(lines);
    });
}

}  // namespace netsift
