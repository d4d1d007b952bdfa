// The operating-system services the run frame needs, behind one interface with one
// implementation per platform (posix.cc, windows.cc) and an in-memory one for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace netsift {

// A position on the console's screen buffer, both counted from 0.
struct CursorPosition {
    int row = 0;
    int column = 0;
};

struct ScreenInfo {
    int rows = 0;     // rows of the screen buffer
    int columns = 0;  // its real width, which may differ from the 80 columns of the writer
    CursorPosition cursor;
    std::uint16_t attribute = 0;  // the current text attribute
};

// One keyboard event as a console reports it.
struct KeyEvent {
    bool key_down = true;
    std::uint16_t virtual_key = 0;
    std::uint16_t scan_code = 0;
    unsigned char character = 0;  // 0 when the key carries no character
    bool enhanced = false;        // the arrow block, the keypad's Enter and the like
    std::uint16_t repeat_count = 1;
};

// What a write to a byte stream came to: every byte written, or the system's reason
// why not ("No space left on device").
struct WriteResult {
    bool written = true;
    const char* reason = "";
};

class Platform {
public:
    virtual ~Platform() = default;

    // Process services.
    virtual void install_fault_handler() = 0;
    // The process's whole command line where the system hands over one text; nullptr
    // where it hands over the arguments already split.
    virtual const char* command_line() = 0;
    // Copies the program's own path into buffer, cut to size - 1 characters and
    // zero-terminated; returns its length, 0 when the system cannot tell.
    virtual std::size_t program_path(char* buffer, std::size_t size) = 0;
    // Gives the free blocks that the C library keeps for reuse back to the system, so
    // that a request that failed may be made once more.
    virtual void release_free_memory() = 0;
    // Ends the process after the caller has flushed its streams; the system's own exit.
    [[noreturn]] virtual void exit_process(int exit_code) = 0;

    // Puts the content in place of the error file in the current directory, whole or not
    // at all. Only a plain file of ours is ever replaced: false, with nothing changed,
    // when something else stands there or the file cannot be written.
    virtual bool replace_error_file(const char* name, std::string_view content) = 0;

    // Byte streams, written unchanged.
    virtual WriteResult write_standard_output(std::string_view bytes) = 0;
    virtual WriteResult write_standard_error(std::string_view bytes) = 0;
    // The line end of the system's own text tools: "\n", or "\r\n" on Windows.
    virtual std::string_view line_end() const = 0;

    // The console. At the first write of a run: whether standard output is the console.
    virtual bool prepare_console() = 0;
    // At the first console text that is not standard output's, and before the pause:
    // whether a console can be reached at all. Without one, console text goes to
    // standard error as a text stream and the pause ends at once.
    virtual bool reach_console() = 0;
    virtual ScreenInfo screen_info() = 0;
    // Writes one row of cells at the position, each with the attribute; cells that would
    // fall right of last_column are cut off. Control bytes are cells like any other.
    virtual void write_cells(CursorPosition at, std::string_view characters,
                             std::uint16_t attribute, int last_column) = 0;
    virtual void set_cursor(CursorPosition at) = 0;
    // Moves columns 0 to last_column of every row up one row; the top row drops out and
    // the freed bottom row is filled with the fill character in the attribute.
    virtual void scroll_up_one_row(int last_column, char fill, std::uint16_t attribute) = 0;
    // Waits for the next keyboard event, with the keyboard in its raw mode for the wait
    // only. Returns false when the keyboard cannot be read.
    virtual bool read_key_event(KeyEvent& event) = 0;
    // Run at every stop once the console was prepared: leaves the console as a shell
    // expects it.
    virtual void finish_console() = 0;
};

// The platform this executable was built for.
Platform& native_platform();

}  // namespace netsift
