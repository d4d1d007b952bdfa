// An in-memory platform for tests: a console screen buffer of cells with a queue of key
// events, captured streams and files, and an exit that throws instead of ending the process.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace netsift::testing {

// What exit_process throws; the exit code it was given.
struct RunStopped {
    int exit_code;
};

struct Cell {
    char character = ' ';
    std::uint16_t attribute = 7;
};

class MemoryPlatform : public Platform {
public:
    MemoryPlatform(int rows = 25, int columns = 80);

    // Set-up, before a run.
    bool stdout_is_console = true;
    bool console_available = true;
    const char* whole_command_line = nullptr;
    std::string path = "/usr/local/bin/netsift";
    std::deque<KeyEvent> keys;
    std::uint16_t attribute = 7;
    CursorPosition cursor;
    bool error_files_open = true;  // false: no error file can be opened
    // Not empty: every write of standard output fails with this reason.
    std::string standard_output_failure;

    // What the run did.
    std::string standard_output;
    std::string standard_error;
    std::map<std::string, std::string> files;
    int prepare_calls = 0;
    int reach_calls = 0;
    int finish_calls = 0;
    int key_reads = 0;
    int memory_releases = 0;

    // The screen buffer, row by row.
    std::vector<std::vector<Cell>> screen;
    std::string row_text(int row) const;  // its characters, trailing blanks removed
    std::string screen_text() const;      // every row up to the last non-empty one, each ended by \n

    void type_text(std::string_view text);  // one key event per character
    void type_key(KeyEvent event);

    void install_fault_handler() override {}
    const char* command_line() override { return whole_command_line; }
    std::size_t program_path(char* buffer, std::size_t size) override;
    void release_free_memory() override { ++memory_releases; }
    [[noreturn]] void exit_process(int exit_code) override;
    bool replace_error_file(const char* name, std::string_view content) override;
    WriteResult write_standard_output(std::string_view bytes) override;
    WriteResult write_standard_error(std::string_view bytes) override;
    std::string_view line_end() const override { return "\n"; }
    bool prepare_console() override;
    bool reach_console() override;
    ScreenInfo screen_info() override;
    void write_cells(CursorPosition at, std::string_view characters, std::uint16_t attribute,
                     int last_column) override;
    void set_cursor(CursorPosition at) override;
    void scroll_up_one_row(int last_column, char fill, std::uint16_t attribute) override;
    bool read_key_event(KeyEvent& event) override;
    void finish_console() override { ++finish_calls; }
};

}  // namespace netsift::testing
