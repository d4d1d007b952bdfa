// The console on Windows: the screen buffer the console writer draws on and the keyboard
// the pause reads, each reached through the console's own calls.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace netsift {

class WindowsConsole {
public:
    // The first write of a run: a console of its own for a process started without one,
    // the standard handles it was given kept. Whether standard output is the console.
    bool prepare();
    // The console was settled at the first write.
    bool reach();
    ScreenInfo screen_info();
    void write_cells(CursorPosition at, std::string_view characters, std::uint16_t attribute, int last_column);
    void set_cursor(CursorPosition at);
    void scroll_up_one_row(int last_column, char fill, std::uint16_t attribute);
    bool read_key_event(KeyEvent& event);
    void finish();

private:
    static constexpr std::size_t cell_row_size = 128;
    CHAR_INFO cells_[cell_row_size];
    HANDLE keyboard_ = nullptr;
};

// For the fault report: true when some console output can be had for its reader.
bool console_output_reachable();

}  // namespace netsift
