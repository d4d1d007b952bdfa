// The process start-up: from the platform's command line to the run flow.
#pragma once

#include "platform/platform.h"

namespace netsift {

using RunFlow = void (*)();

// Runs the start-up on the platform, then the run flow, which must end the run.
[[noreturn]] void run_process(Platform& platform, int argc, char** argv, RunFlow run_flow);

// The run-frame and output state of a fresh run on the platform; part of the start-up.
void begin_run(Platform& platform);

}  // namespace netsift
