// The process start-up, in its fixed order; nothing is written during it.
#include "classic/frame/run.h"

#include <string>
#include <vector>

#include "classic/frame/arguments.h"
#include "classic/frame/memory.h"
#include "classic/frame/run_arena.h"
#include "classic/frame/output.h"
#include "classic/frame/stop.h"

namespace netsift {

namespace {

using ArgumentVector = std::vector<std::string_view, RunArenaAllocator<std::string_view>>;

ArgumentVector argument_vector(Platform& platform, int argc, char** argv,
                                              std::string_view program_path) {
    if (const char* whole_line = platform.command_line()) {
        // The copy of the command line lives until the process ends.
        static std::string copy;
        copy = whole_line;
        const std::vector<std::string_view> split = split_command_line(skip_program_name(copy), program_path);
        return ArgumentVector(split.begin(), split.end());
    }
    // The system handed over the arguments already split; only slot 0 is our own.
    ArgumentVector slots;
    slots.reserve(static_cast<std::size_t>(argc > 0 ? argc : 1));
    slots.push_back(program_path);
    for (int index = 1; index < argc; ++index) slots.emplace_back(argv[index]);
    return slots;
}

}  // namespace

void begin_run(Platform& platform) {
    // The program is loaded with the state of a fresh run, so the first run of a process
    // sets none of it again and touches no memory page for it; a later run in the same
    // process, and the tests make many, sets it anew.
    static bool later_run = false;
    if (later_run) {
        begin_stopping_state();
        begin_output();
        begin_memory_state();
    }
    later_run = true;
    set_output_platform(platform);
    handle_memory_exhaustion();
}

void run_process(Platform& platform, int argc, char** argv, RunFlow run_flow) {
    platform.install_fault_handler();

    static char program_path[program_path_buffer_size];
    std::size_t path_length = platform.program_path(program_path, sizeof program_path);
    std::string_view program = path_length != 0 ? std::string_view(program_path, path_length)
                                                : default_program_name;
    const ArgumentVector slots = argument_vector(platform, argc, argv, program);

    begin_run(platform);
    save_arguments(slots);
    run_flow();
    fatal_error("the run flow returned without ending the run");
}

}  // namespace netsift
