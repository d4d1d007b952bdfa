// The check of a table's case of a command line: one run in memory held to its standard
// output, its standard error and its exit code, a mismatch named by the case.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/command_harness.h"

namespace netsift::testing {

// What a run should come to.
struct ExpectedRun {
    std::string output;
    std::string error;
    int exit_code = 0;
};

// The command line as a failure names it: its arguments with a blank after each.
inline std::string shown_arguments(const std::vector<std::string>& arguments) {
    std::string shown;
    for (const std::string& argument : arguments) shown += argument + " ";
    return shown;
}

// A run held to what it should come to; a mismatch is named by `name`.
inline void expect_result(const CommandResult& run, const ExpectedRun& expected, const std::string& name) {
    EXPECT_EQ(run.standard_output, expected.output) << name;
    EXPECT_EQ(run.standard_error, expected.error) << name;
    EXPECT_EQ(run.exit_code, expected.exit_code) << name;
}

// Runs the arguments on the input and files; a mismatch is named by `shown`, or by the
// arguments when it is empty.
inline void expect_run(const std::vector<std::string>& arguments, const std::string& input,
                       const std::map<std::string, std::string>& files, const ExpectedRun& expected,
                       const std::string& shown = "") {
    expect_result(run_in_memory(arguments, input, files), expected, shown.empty() ? shown_arguments(arguments) : shown);
}

// The same on files set up by the test (a terminal for input, a full disk...), which keep
// what the run did; what it wrote before is cleared first, so only this run's text counts.
inline void expect_run(MemoryFiles& files, const std::vector<std::string>& arguments, const ExpectedRun& expected,
                       const std::string& shown = "") {
    files.standard_output.clear();
    files.standard_error.clear();
    expect_result(run_in_memory(files, arguments), expected, shown.empty() ? shown_arguments(arguments) : shown);
}

// The arguments after a command's word, as tables of one command write them.
inline std::vector<std::string> command_line(const std::string& word, const std::vector<std::string>& arguments) {
    std::vector<std::string> line = {word};
    line.insert(line.end(), arguments.begin(), arguments.end());
    return line;
}

}  // namespace netsift::testing
