// Runs a program as a child process without a terminal, the way a script or CI does.
#pragma once

#include <string>
#include <vector>

namespace netsift::testing {

struct ChildResult {
    int exit_code = -1;  // the low 8 bits, as a shell sees them; -1 when killed by a signal
    int signal = 0;      // the signal that ended it, 0 when it exited
    std::string standard_output;
    std::string standard_error;
};

struct ChildOptions {
    std::string working_directory;  // empty: the test's own
    // An address-space limit in bytes for the child, 0 for none.
    unsigned long long address_space_limit = 0;
    bool close_standard_error = false;
    // How standard output is given instead of a pipe that the test reads.
    enum class Output { pipe, closed, reader_gone, file } standard_output = Output::pipe;
    std::string standard_output_file = "";  // for Output::file, such as /dev/full
    bool ignore_broken_pipe = false;    // SIGPIPE ignored, as the child inherits it
};

// Runs the program with the arguments (the program itself is argument 0) in a new
// session, so it has no controlling terminal; standard input is /dev/null and both
// output streams go to pipes. Kills it after a few seconds.
ChildResult run_child(const std::string& program, const std::vector<std::string>& arguments,
                      const ChildOptions& options = {});

// A fresh empty directory under the system's temporary directory.
std::string make_temporary_directory();
std::string read_file(const std::string& path);

}  // namespace netsift::testing
