// The command line as the system's own code splits it, and the run's saved arguments.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace netsift {

using Text = std::string;
using ArgumentList = std::vector<Text>;

inline constexpr std::size_t program_path_buffer_size = 128;
inline constexpr std::string_view default_program_name = "netsift";

// The argument text: what follows the program name and the blanks after it.
std::string_view skip_program_name(std::string_view command_line);

// Slots an argument vector takes for an argument text of the given length, closing
// null slot included; every argument but the last takes two characters at least.
constexpr std::size_t argument_vector_slots(std::size_t text_length) {
    return text_length / 2 + 3;
}

// Splits the argument text at spaces, tabs and line feeds, a double quote grouping one
// argument. Each argument is a part of the text; the program path, when given, is slot 0.
std::vector<std::string_view> split_command_line(std::string_view argument_text,
                                                 std::optional<std::string_view> program_path);

void save_arguments(std::span<const std::string_view> argument_vector);
// The saved arguments, the same list at every call until the next save.
const ArgumentList& argument_list();

}  // namespace netsift
