// The command-line splitter with any text: every argument is a part of the argument
// text, in order and without overlap, and the arguments fit the slots that the text's
// length promises. The whole start-up then hands the same arguments to the run.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame/arguments.h"
#include "frame/run.h"
#include "frame/stop.h"
#include "fuzz/fuzz_check.h"
#include "tests/support/memory_platform.h"

namespace {

using netsift::fuzzing::require;

bool lies_within(std::string_view part, std::string_view text) {
    return part.data() >= text.data() && part.data() + part.size() <= text.data() + text.size();
}

std::vector<std::string> expected_list;
bool list_matched = false;

void compare_argument_list() {
    list_matched = netsift::argument_list() == expected_list;
    netsift::stop_run(0, netsift::UserStop::yes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string command_line(reinterpret_cast<const char*>(data), size);
    const std::string_view whole = command_line;

    const std::string_view argument_text = netsift::skip_program_name(whole);
    require(lies_within(argument_text, whole) && argument_text.data() + argument_text.size() == whole.data() + whole.size(),
            "the argument text is the end of the command line", command_line);

    const std::string_view program_path = "/usr/bin/netsift";
    const std::vector<std::string_view> slots = netsift::split_command_line(argument_text, program_path);
    require(!slots.empty() && slots.front() == program_path, "slot 0 is the program path");
    require(slots.size() + 1 <= netsift::argument_vector_slots(argument_text.size()),
            "the arguments and the closing slot fit the slots", command_line);
    const char* previous_end = argument_text.data();
    for (std::size_t index = 1; index < slots.size(); ++index) {
        require(lies_within(slots[index], argument_text), "every argument is a part of the text", command_line);
        require(slots[index].data() >= previous_end, "arguments come in order without overlap", command_line);
        previous_end = slots[index].data() + slots[index].size();
    }
    const std::vector<std::string_view> without_path = netsift::split_command_line(argument_text, std::nullopt);
    require(std::vector<std::string_view>(slots.begin() + 1, slots.end()) == without_path,
            "the program path changes nothing else", command_line);

    // The command line has no NUL where a system hands one over as a zero-terminated text.
    if (command_line.find('\0') != std::string::npos) return 0;
    netsift::testing::MemoryPlatform platform;
    platform.whole_command_line = command_line.c_str();
    expected_list.assign({platform.path, platform.path});
    for (std::size_t index = 1; index < slots.size(); ++index) expected_list.emplace_back(slots[index]);
    list_matched = false;
    try {
        netsift::run_process(platform, 0, nullptr, compare_argument_list);
    } catch (const netsift::testing::RunStopped&) {
    }
    require(list_matched, "the run's argument list is the program path twice, then the arguments", command_line);
    return 0;
}
