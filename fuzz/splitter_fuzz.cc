// The command-line splitter with any text, against a plain splitter written from the
// rules: the program name taken off, then the same arguments at the same places of the
// text. The whole start-up then hands the same arguments to the run.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "classic/frame/arguments.h"
#include "classic/frame/run.h"
#include "classic/frame/stop.h"
#include "fuzz/fuzz_check.h"
#include "tests/support/memory_platform.h"

namespace {

using netsift::fuzzing::require;

// The reference: where the argument text begins, and each argument as a start and a
// length within that text. Written for reading, not for speed.
namespace reference {

// Blanks after the program name are the space and the control characters 9 to 13.
bool is_blank(char character) { return character == ' ' || (character >= 9 && character <= 13); }

// Only these separate arguments; a carriage return is an ordinary character.
bool is_separator(char character) { return character == ' ' || character == '\t' || character == '\n'; }

std::size_t argument_text_start(std::string_view command_line) {
    std::size_t position = 0;
    if (!command_line.empty() && command_line[0] == '"') {
        // A quoted name runs to the next quote, which is passed over too.
        const std::size_t closing = command_line.find('"', 1);
        position = closing == std::string_view::npos ? command_line.size() : closing + 1;
    } else {
        while (position < command_line.size() && !is_blank(command_line[position])) ++position;
    }
    while (position < command_line.size() && is_blank(command_line[position])) ++position;
    return position;
}

struct Part {
    std::size_t start, length;
    bool operator==(const Part&) const = default;
};

// Quotes group one argument and are dropped; there are no escapes, and text right after
// a closing quote starts the next argument.
std::vector<Part> split(std::string_view text) {
    std::vector<Part> parts;
    std::size_t position = 0;
    while (true) {
        while (position < text.size() && is_separator(text[position])) ++position;
        if (position == text.size()) return parts;
        std::size_t start = position;
        std::size_t end = 0;
        if (text[position] == '"') {
            start = position + 1;
            end = text.find('"', start);
        } else {
            end = start;
            while (end < text.size() && !is_separator(text[end])) ++end;
        }
        if (end == std::string_view::npos || end == text.size()) {
            parts.push_back({start, text.size() - start});
            return parts;
        }
        parts.push_back({start, end - start});
        position = end + 1;
    }
}

}  // namespace reference

std::string shown(const std::vector<reference::Part>& parts, std::string_view text) {
    std::string list;
    for (const reference::Part& part : parts) list += "[" + std::string(text.substr(part.start, part.length)) + "]";
    return list;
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
    require(argument_text.data() == whole.data() + reference::argument_text_start(whole) &&
                argument_text.data() + argument_text.size() == whole.data() + whole.size(),
            "the argument text begins after the program name and its blanks", command_line);

    const std::vector<reference::Part> expected = reference::split(argument_text);
    const std::string_view program_path = "/usr/bin/netsift";
    const std::vector<std::string_view> slots = netsift::split_command_line(argument_text, program_path);
    require(!slots.empty() && slots.front() == program_path, "slot 0 is the program path");
    std::vector<reference::Part> found;
    for (std::size_t index = 1; index < slots.size(); ++index) {
        const auto start = static_cast<std::size_t>(slots[index].data() - argument_text.data());
        found.push_back({start, slots[index].size()});
    }
    require(found == expected, "the arguments are the reference's, at the same places of the text",
            "command line: " + command_line + "\ngot:      " + shown(found, argument_text) +
                "\nexpected: " + shown(expected, argument_text));
    require(slots.size() + 1 <= netsift::argument_vector_slots(argument_text.size()),
            "the arguments and the closing slot fit the slots", command_line);
    const std::vector<std::string_view> without_path = netsift::split_command_line(argument_text, std::nullopt);
    require(std::vector<std::string_view>(slots.begin() + 1, slots.end()) == without_path,
            "the program path changes nothing else", command_line);

    // The command line has no NUL where a system hands one over as a zero-terminated text.
    if (command_line.find('\0') != std::string::npos) return 0;
    netsift::testing::MemoryPlatform platform(1, 80);  // the run writes nothing
    platform.whole_command_line = command_line.c_str();
    expected_list.assign({platform.path, platform.path});
    for (const reference::Part& part : expected) {
        expected_list.emplace_back(argument_text.substr(part.start, part.length));
    }
    list_matched = false;
    try {
        netsift::run_process(platform, 0, nullptr, compare_argument_list);
    } catch (const netsift::testing::RunStopped&) {
    }
    require(list_matched, "the run's argument list is the program path twice, then the arguments", command_line);
    return 0;
}
