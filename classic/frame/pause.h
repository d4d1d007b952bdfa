// The pause of a fatal error: the line the user types on the console keyboard, echoed
// and edited on the console, up to Enter.
#pragma once

namespace netsift {

inline constexpr int no_key = -1;

// Forgets any key that an earlier pause left repeating; part of a run's fresh state.
void begin_pause_state();

// The next key press as its code: the character's code, or 256 plus the scan code for an
// enhanced key or one without a character; no_key when the keyboard cannot be read.
int read_key();
// Waits for a line ended by Enter, echoing it from the cursor up to column 78.
void read_console_line(char (&line)[80]);
// Both counted from 1; sets the console writer's column too.
void move_cursor(int line, int column);

}  // namespace netsift
