// Runs a command line of the commands in-process on in-memory files.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/support/memory_files.h"

namespace netsift::testing {

struct CommandResult {
    int exit_code = -1;
    std::string standard_output;
    std::string standard_error;
};

// The arguments after the program's name: run_in_memory({"info", "--json", "10.0.0.1/8"}).
CommandResult run_in_memory(const std::vector<std::string>& arguments,
                            const std::string& standard_input = "",
                            const std::map<std::string, std::string>& files = {});
// The same on files set up by the test, which keep what the run did.
CommandResult run_in_memory(MemoryFiles& files, const std::vector<std::string>& arguments);

}  // namespace netsift::testing
