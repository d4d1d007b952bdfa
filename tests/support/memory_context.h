// A command's context over in-memory files, for the tests of the parts that read and
// report through one.
#pragma once

#include <string_view>

#include "cli/command_context.h"
#include "io/output_stream.h"
#include "tests/support/memory_files.h"

namespace netsift::testing {

// The files, their two streams and the context of the command `name` with its usage lines.
struct MemoryContext {
    MemoryContext(std::string_view name, std::string_view usage) : context(files, out, err, name, usage) {}

    MemoryFiles files;
    OutputStream out{files, StreamTarget::standard_output, false};
    OutputStream err{files, StreamTarget::standard_error, true};
    CommandContext context;
};

}  // namespace netsift::testing
