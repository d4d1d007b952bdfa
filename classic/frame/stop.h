// The ways a run ends: the normal end and user stop, the fatal error, and a standard
// output that could not be written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace netsift {

enum class UserStop : bool { no, yes };

// Ends the run with the exit code. Only a failure that is not a user stop pauses first.
[[noreturn]] void stop_run(int exit_code, UserStop user_stop);

// Reports an internal failure on the console and in the error file, pauses, and ends
// the run with exit code 1. The message is written as it stands.
[[noreturn]] void fatal_error(std::string_view message);

// Ends the run with exit code 1 after a line on standard error that names standard
// output and the system's reason; no pause and no error file.
[[noreturn]] void stop_for_failed_output(const char* reason);

// Sets the run-frame state: the error file name and no fatal error reported yet. The
// program is loaded with this state.
void begin_stopping_state();

// The error file's content: its lines ended by 13 10 whatever the platform, the message
// as it stands. Written into buffer when it fits there, else into overflow.
std::string_view error_file_content(std::string_view message, char* buffer, std::size_t size,
                                    std::string& overflow);

}  // namespace netsift
