// The opening of the inputs of sift, info and the other streaming commands.
#include "cli/streamed_input.h"

namespace netsift {

StreamedInput open_streamed_input(CommandContext& context, LineReader& reader) {
    if (!reader.open()) {
        context.report(reader.name(), reader.reason());
        return StreamedInput::unreadable;
    }
    if (reader.is_standard_output()) {
        context.report(reader.name(), "input file is also the output");
        return StreamedInput::is_the_output;
    }
    return StreamedInput::opened;
}

}  // namespace netsift
