// The in-process runs of the commands' tests.
#include "tests/support/command_harness.h"

#include "commands/dispatch.h"

namespace netsift::testing {

// Turns a list of arguments into a C-style argument vector and passes it to run_command_line in
// the test's own process. The overload that takes strings fills a MemoryFiles and calls the other
// one.
CommandResult run_in_memory(MemoryFiles& files, const std::vector<std::string>& arguments) {
    std::vector<std::string> words = {"netsift"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers reach into words, which must not change size from here on.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    CommandResult result;
    result.exit_code = run_command_line(static_cast<int>(words.size()), argv.data(), files);
    // MemoryFiles appends to its streams, so a second run on the same object returns the first
    // run's output too.
    result.standard_output = files.standard_output;
    result.standard_error = files.standard_error;
    return result;
}

CommandResult run_in_memory(const std::vector<std::string>& arguments,
                            const std::string& standard_input,
                            const std::map<std::string, std::string>& files) {
    MemoryFiles memory;
    memory.standard_input = standard_input;
    memory.files = files;
    return run_in_memory(memory, arguments);
}

}  // namespace netsift::testing
