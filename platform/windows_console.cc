// The console on Windows: its screen buffer and its keyboard.
#include "platform/windows_console.h"

#include "platform/windows_streams.h"

namespace netsift {

namespace {

constexpr DWORD processed_line_echo_input = 7;  // ENABLE_PROCESSED_INPUT | LINE_INPUT | ECHO_INPUT
constexpr DWORD processed_wrapping_output = 3;  // ENABLE_PROCESSED_OUTPUT | WRAP_AT_EOL_OUTPUT

HANDLE console_output = nullptr;  // the console output handle, once prepared

// The standard handles as the process received them; a new console must not replace
// those that were redirected.
struct StandardHandles {
    HANDLE input;
    HANDLE output;
    HANDLE error;
};

StandardHandles inherited_standard_handles() {
    return {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE)};
}

void keep_inherited(DWORD which, HANDLE inherited) {
    if (usable_handle(inherited)) SetStdHandle(which, inherited);
}

KeyEvent key_event_of(const KEY_EVENT_RECORD& record) {
    KeyEvent event;
    event.key_down = record.bKeyDown != FALSE;
    event.virtual_key = record.wVirtualKeyCode;
    event.scan_code = record.wVirtualScanCode;
    event.character = static_cast<unsigned char>(record.uChar.AsciiChar);
    event.enhanced = (record.dwControlKeyState & ENHANCED_KEY) != 0;
    event.repeat_count = record.wRepeatCount;
    return event;
}

}  // namespace

bool console_output_reachable() {
    if (usable_handle(console_output)) return true;
    HANDLE opened = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (!usable_handle(opened)) return false;
    CloseHandle(opened);
    return true;
}

bool WindowsConsole::prepare() {
    const StandardHandles inherited = inherited_standard_handles();
    // Fails, harmlessly, for a process that has a console already.
    if (AllocConsole()) {
        keep_inherited(STD_INPUT_HANDLE, inherited.input);
        keep_inherited(STD_OUTPUT_HANDLE, inherited.output);
        keep_inherited(STD_ERROR_HANDLE, inherited.error);
    }
    console_output = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO information;
    const bool stdout_is_console =
        usable_handle(console_output) && GetConsoleScreenBufferInfo(console_output, &information);
    if (!stdout_is_console) {
        // Standard output is a file, a pipe or another device; the console's own
        // screen buffer takes the console text.
        console_output = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
        if (!usable_handle(console_output)) console_output = nullptr;
    }
    SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), processed_line_echo_input);
    return stdout_is_console;
}

bool WindowsConsole::reach() { return console_output != nullptr; }

ScreenInfo WindowsConsole::screen_info() {
    ScreenInfo screen;
    CONSOLE_SCREEN_BUFFER_INFO information;
    if (!GetConsoleScreenBufferInfo(console_output, &information)) return screen;
    screen.rows = information.dwSize.Y;
    screen.columns = information.dwSize.X;
    screen.cursor = {information.dwCursorPosition.Y, information.dwCursorPosition.X};
    screen.attribute = information.wAttributes;
    return screen;
}

void WindowsConsole::write_cells(CursorPosition at, std::string_view characters, std::uint16_t attribute,
                                 int last_column) {
    // In pieces through a fixed row of cells: the out-of-memory report comes this way.
    std::size_t done = 0;
    int column = at.column;
    while (done < characters.size() && column <= last_column) {
        std::size_t count = characters.size() - done;
        if (count > cell_row_size) count = cell_row_size;
        for (std::size_t index = 0; index < count; ++index) {
            cells_[index].Char.AsciiChar = characters[done + index];
            cells_[index].Attributes = attribute;
        }
        // The region ends at last_column, so the console cuts what would pass it.
        SMALL_RECT region{static_cast<SHORT>(column), static_cast<SHORT>(at.row), static_cast<SHORT>(last_column),
                          static_cast<SHORT>(at.row)};
        WriteConsoleOutputA(console_output, cells_, COORD{static_cast<SHORT>(count), 1}, COORD{0, 0}, &region);
        done += count;
        column += static_cast<int>(count);
    }
}

void WindowsConsole::set_cursor(CursorPosition at) {
    SetConsoleCursorPosition(console_output, COORD{static_cast<SHORT>(at.column), static_cast<SHORT>(at.row)});
}

void WindowsConsole::scroll_up_one_row(int last_column, char fill, std::uint16_t attribute) {
    CONSOLE_SCREEN_BUFFER_INFO information;
    if (!GetConsoleScreenBufferInfo(console_output, &information)) return;
    const SHORT last_row = static_cast<SHORT>(information.dwSize.Y - 1);
    const SMALL_RECT columns_kept{0, 0, static_cast<SHORT>(last_column), last_row};
    // Every row but the top moves up onto it, which is the whole block moving up one
    // row without a destination above the buffer (Wine refuses one). The clip keeps
    // the columns right of last_column where they are; the freed bottom row is filled.
    const SMALL_RECT rows_below_top{0, 1, static_cast<SHORT>(last_column), last_row};
    CHAR_INFO fill_cell;
    fill_cell.Char.AsciiChar = fill;
    fill_cell.Attributes = attribute;
    ScrollConsoleScreenBufferA(console_output, &rows_below_top, &columns_kept, COORD{0, 0}, &fill_cell);
}

bool WindowsConsole::read_key_event(KeyEvent& event) {
    // The keyboard itself, not standard input: a redirected input does not feed it.
    if (!usable_handle(keyboard_)) {
        keyboard_ = CreateFileA("conin$", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
        if (!usable_handle(keyboard_)) return false;
    }
    DWORD saved_mode = 0;
    const bool saved = GetConsoleMode(keyboard_, &saved_mode);
    // Mode 0: no line editing, no echo, and Ctrl+C arrives as a key.
    SetConsoleMode(keyboard_, 0);
    bool got = false;
    while (true) {
        INPUT_RECORD record;
        DWORD count = 0;
        if (!ReadConsoleInputA(keyboard_, &record, 1, &count)) break;
        if (count == 1 && record.EventType == KEY_EVENT) {
            event = key_event_of(record.Event.KeyEvent);
            got = true;
            break;
        }
        // Mouse, focus and size events are no keys.
    }
    if (saved) SetConsoleMode(keyboard_, saved_mode);
    return got;
}

void WindowsConsole::finish() {
    if (usable_handle(console_output)) SetConsoleMode(console_output, processed_wrapping_output);
}

}  // namespace netsift
