// The platform on Windows: the process services of Win32, with the streams, the console,
// the error file and the fault report each in a file of its own.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <malloc.h>

#include "platform/platform.h"
#include "platform/windows_console.h"
#include "platform/windows_error_file.h"
#include "platform/windows_fault_report.h"
#include "platform/windows_streams.h"

namespace netsift {

namespace {

// Answers the program's platform calls with Win32, mostly by handing each one to a free function
// or to the one console object it holds. Console calls need prepare_console first: it chooses the
// screen buffer that later drawing goes to, and until then reach_console returns false. The
// keyboard is opened separately, at the first key read.
class WindowsPlatform final : public Platform {
public:
    // The qualified name reaches the free function; unqualified, the method would call itself
    // without end.
    void install_fault_handler() override { netsift::install_fault_handler(); }

    const char* command_line() override { return GetCommandLineA(); }

    std::size_t program_path(char* buffer, std::size_t size) override {
        if (size == 0) return 0;
        const DWORD length = GetModuleFileNameA(nullptr, buffer, static_cast<DWORD>(size));
        if (length == 0) return 0;
        // A path cut to the buffer may come back without its terminating zero.
        const std::size_t kept = length < size ? length : size - 1;
        buffer[kept] = '\0';
        return kept;
    }

    void release_free_memory() override { _heapmin(); }

    // Ends the process without running atexit handlers or static destructors; -1 becomes
    // 0xFFFFFFFF.
    [[noreturn]] void exit_process(int exit_code) override { ExitProcess(static_cast<UINT>(exit_code)); }

    bool replace_error_file(const char* name, std::string_view content) override {
        return netsift::replace_error_file(name, content);
    }

    WriteResult write_standard_output(std::string_view bytes) override { return write_stream(STD_OUTPUT_HANDLE, bytes); }

    WriteResult write_standard_error(std::string_view bytes) override { return write_stream(STD_ERROR_HANDLE, bytes); }

    std::string_view line_end() const override { return "\r\n"; }

    bool prepare_console() override { return console_.prepare(); }
    bool reach_console() override { return console_.reach(); }
    ScreenInfo screen_info() override { return console_.screen_info(); }
    void write_cells(CursorPosition at, std::string_view characters, std::uint16_t attribute,
                     int last_column) override {
        console_.write_cells(at, characters, attribute, last_column);
    }
    void set_cursor(CursorPosition at) override { console_.set_cursor(at); }
    void scroll_up_one_row(int last_column, char fill, std::uint16_t attribute) override {
        console_.scroll_up_one_row(last_column, fill, attribute);
    }
    bool read_key_event(KeyEvent& event) override { return console_.read_key_event(event); }
    void finish_console() override { console_.finish(); }

private:
    WindowsConsole console_;
};

}  // namespace

Platform& native_platform() {
    // Built on the first call and shared by every caller, so the console keeps its keyboard handle
    // between reads.
    static WindowsPlatform platform;
    return platform;
}

}  // namespace netsift
