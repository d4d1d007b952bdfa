// Runs code in-process on an in-memory platform.
#include "tests/support/run_harness.h"

#include "classic/frame/arguments.h"

namespace netsift::testing {

void begin_test_run(MemoryPlatform& platform, const std::vector<std::string>& user_arguments) {
    begin_run(platform);
    std::vector<std::string_view> argument_vector;
    argument_vector.push_back(platform.path);
    for (const std::string& argument : user_arguments) argument_vector.push_back(argument);
    save_arguments(argument_vector);
}

int run_in_memory(MemoryPlatform& platform, const std::vector<std::string>& user_arguments,
                  RunFlow flow) {
    begin_test_run(platform, user_arguments);
    try {
        flow();
    } catch (const RunStopped& stopped) {
        return stopped.exit_code;
    }
    return -1000;  // the flow returned, which a run flow never does
}

}  // namespace netsift::testing
