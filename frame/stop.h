// The two ways a run ends, and the pause that a fatal error waits in.
#pragma once

#include <string_view>

namespace netsift {

enum class UserStop : bool { no, yes };

// Ends the run with the exit code. Only a failure that is not a user stop pauses first.
[[noreturn]] void stop_run(int exit_code, UserStop user_stop);

// Reports an internal failure on the console and in the error file, pauses, and ends
// the run with exit code 1. The message is written as it stands.
[[noreturn]] void fatal_error(std::string_view message);

// Sets the run-frame state: the error file name and no fatal error reported yet.
void begin_stopping_state();

// The pause's line reader and its key source.
inline constexpr int no_key = -1;
int read_key();
void read_console_line(char (&line)[80]);
void move_cursor(int line, int column);

}  // namespace netsift
