// Runs a calculator operation that must end the run, and tells how it ended.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "tests/support/run_harness.h"

namespace netsift::testing {

struct StoppedRun {
    int exit_code = 0;
    std::string standard_output;  // line feeds as 13 10
    std::map<std::string, std::string> files;
};

// A fresh in-memory run with standard output redirected and no console to reach, so a
// fatal error's pause ends at once.
inline StoppedRun stop_of(const std::function<void()>& operation) {
    MemoryPlatform platform;
    platform.stdout_is_console = false;
    platform.console_available = false;
    begin_test_run(platform);
    const int exit_code = NETSIFT_EXIT_CODE_OF(operation());
    return {exit_code, platform.standard_output, platform.files};
}

}  // namespace netsift::testing
