// Splitting the command line into arguments, and the run's saved arguments.
#include "classic/frame/arguments.h"

#include <new>

namespace netsift {

namespace {

// Blanks after the program name: the space and the control characters 9 to 13.
bool is_blank(char character) {
    return character == ' ' || (character >= '\t' && character <= '\r');
}

// Only these end an unquoted argument; a carriage return stays inside it.
bool is_separator(char character) {
    return character == ' ' || character == '\t' || character == '\n';
}

// Entry 0 and entry 1 are the program path; the user's arguments follow. Kept as copies
// so that they outlive whatever the caller split them from. Built by the first save and
// never destroyed: the process ends through _exit, so a destructor registered at start-up
// would never run.
alignas(ArgumentList) unsigned char saved_storage[sizeof(ArgumentList)];
ArgumentList* saved_list = nullptr;

ArgumentList& saved_entries() {
    if (saved_list == nullptr) saved_list = new (saved_storage) ArgumentList();
    return *saved_list;
}

}  // namespace

std::string_view skip_program_name(std::string_view command_line) {
    std::size_t position = 0;
    if (!command_line.empty() && command_line.front() == '"') {
        std::size_t closing = command_line.find('"', 1);
        position = closing == std::string_view::npos ? command_line.size() : closing + 1;
    } else {
        while (position < command_line.size() && !is_blank(command_line[position])) ++position;
    }
    while (position < command_line.size() && is_blank(command_line[position])) ++position;
    return command_line.substr(position);
}

std::vector<std::string_view> split_command_line(std::string_view argument_text,
                                                 std::optional<std::string_view> program_path) {
    std::vector<std::string_view> slots;
    slots.reserve(argument_vector_slots(argument_text.size()) - 1);
    if (program_path) slots.push_back(*program_path);

    std::size_t position = 0;
    const std::size_t end = argument_text.size();
    while (true) {
        while (position < end && is_separator(argument_text[position])) ++position;
        if (position == end) break;
        std::size_t start = position;
        std::size_t stop;
        if (argument_text[position] == '"') {
            start = position + 1;
            stop = argument_text.find('"', start);
            if (stop == std::string_view::npos) stop = end;
        } else {
            stop = start;
            while (stop < end && !is_separator(argument_text[stop])) ++stop;
        }
        slots.push_back(argument_text.substr(start, stop - start));
        if (stop == end) break;
        // The character that ended the argument is consumed, so text right after a
        // closing quote starts a new argument.
        position = stop + 1;
    }
    return slots;
}

void save_arguments(std::span<const std::string_view> argument_vector) {
    ArgumentList& saved = saved_entries();
    saved.clear();
    if (argument_vector.empty()) return;
    saved.reserve(argument_vector.size() + 1);
    saved.emplace_back(argument_vector.front());
    for (std::string_view argument : argument_vector) saved.emplace_back(argument);
}

const ArgumentList& argument_list() {
    return saved_entries();
}

}  // namespace netsift
