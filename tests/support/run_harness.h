// Runs code in-process on an in-memory platform, as within one run from start-up to stop.
#pragma once

#include <string>
#include <vector>

#include "classic/frame/run.h"
#include "tests/support/memory_platform.h"

namespace netsift::testing {

// Starts a fresh run on the platform: the run-frame and output state are set anew and
// the argument vector is the program path followed by these user arguments.
void begin_test_run(MemoryPlatform& platform, const std::vector<std::string>& user_arguments = {});

// begin_test_run, then the flow; returns the exit code the run stopped with.
int run_in_memory(MemoryPlatform& platform, const std::vector<std::string>& user_arguments,
                  RunFlow flow);

}  // namespace netsift::testing

// The exit code of a statement that must end the run; fails the test when it returns.
#define NETSIFT_EXIT_CODE_OF(statement)                                 \
    ([&]() -> int {                                                     \
        try {                                                           \
            statement;                                                  \
        } catch (const ::netsift::testing::RunStopped& stopped) {       \
            return stopped.exit_code;                                   \
        }                                                               \
        ADD_FAILURE() << "the run did not stop: " #statement;           \
        return -1000;                                                   \
    }())
