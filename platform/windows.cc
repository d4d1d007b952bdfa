// The platform on Windows: the console's screen buffer and keyboard, and the process services of Win32.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <malloc.h>

#include "platform/platform.h"
#include "platform/report_buffer.h"

namespace netsift {

namespace {

constexpr DWORD processed_line_echo_input = 7;  // ENABLE_PROCESSED_INPUT | LINE_INPUT | ECHO_INPUT
constexpr DWORD processed_wrapping_output = 3;  // ENABLE_PROCESSED_OUTPUT | WRAP_AT_EOL_OUTPUT
constexpr UINT fault_exit_code = 0xFFFFFFFF;    // -1, all 32 bits set

bool usable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// Writes every byte; false when the handle takes none of them.
bool write_all(HANDLE handle, const char* bytes, std::size_t length) {
    if (!usable(handle)) return false;
    while (length > 0) {
        const DWORD piece = length > 0x10000 ? 0x10000 : static_cast<DWORD>(length);
        DWORD written = 0;
        if (!WriteFile(handle, bytes, piece, &written, nullptr) || written == 0) return false;
        bytes += written;
        length -= written;
    }
    return true;
}

// The system's text for the last error, its line end taken off.
const char* last_error_text() {
    static char text[256];
    const DWORD code = GetLastError();
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' ')) --length;
    if (length == 0) return "the write failed";
    text[length] = '\0';
    return text;
}

WriteResult write_stream(DWORD which, std::string_view bytes) {
    const HANDLE handle = GetStdHandle(which);
    if (!usable(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return {false, last_error_text()};
    }
    if (!write_all(handle, bytes.data(), bytes.size())) return {false, last_error_text()};
    return {};
}

// ---------------------------------------------------------------------------------------
// The last-resort fault report, built without the heap and with little stack, since the
// stack may be the very thing that ran out.

ReportBuffer fault_report;              // static: no room for it on an overflowed stack
HANDLE console_output = nullptr;        // the console output handle, once prepared

// The stack kept back for the handler after the thread's own stack has overflowed.
constexpr ULONG fault_handler_stack = 64 * 1024;

const char* fault_kind(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION: return "invalid memory access (EXCEPTION_ACCESS_VIOLATION)";
        case EXCEPTION_STACK_OVERFLOW: return "stack overflow (EXCEPTION_STACK_OVERFLOW)";
        case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction (EXCEPTION_ILLEGAL_INSTRUCTION)";
        case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction (EXCEPTION_PRIV_INSTRUCTION)";
        case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer division by zero (EXCEPTION_INT_DIVIDE_BY_ZERO)";
        case EXCEPTION_INT_OVERFLOW: return "integer overflow (EXCEPTION_INT_OVERFLOW)";
        case EXCEPTION_IN_PAGE_ERROR: return "page not readable (EXCEPTION_IN_PAGE_ERROR)";
        case EXCEPTION_DATATYPE_MISALIGNMENT: return "misaligned access (EXCEPTION_DATATYPE_MISALIGNMENT)";
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "array bounds exceeded (EXCEPTION_ARRAY_BOUNDS_EXCEEDED)";
        default: return "fault";
    }
}

void add_exception(ReportBuffer& report, const EXCEPTION_RECORD* record) {
    report.add("\nnetsift: machine-level fault: ");
    report.add(fault_kind(record->ExceptionCode));
    report.add("\nexception code: ");
    report.add_hex(record->ExceptionCode, 8);
    report.add("\ncode address: ");
    report.add_hex(reinterpret_cast<unsigned long long>(record->ExceptionAddress));
    // An access violation also tells which data address it touched, and how.
    if ((record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION || record->ExceptionCode == EXCEPTION_IN_PAGE_ERROR) &&
        record->NumberParameters >= 2) {
        const ULONG_PTR access = record->ExceptionInformation[0];
        report.add("\nfault address: ");
        report.add_hex(record->ExceptionInformation[1]);
        report.add(access == 0 ? " (read)" : access == 1 ? " (write)" : access == 8 ? " (execute)" : "");
    }
    report.add("\n");
}

void add_registers(ReportBuffer& report, const CONTEXT* context) {
#if defined(__x86_64__)
    struct Named {
        const char* name;
        DWORD64 value;
    };
    const Named registers[] = {
        {"rip", context->Rip}, {"rsp", context->Rsp}, {"rbp", context->Rbp}, {"eflags", context->EFlags},
        {"rax", context->Rax}, {"rbx", context->Rbx}, {"rcx", context->Rcx}, {"rdx", context->Rdx},
        {"rsi", context->Rsi}, {"rdi", context->Rdi}, {"r8", context->R8},   {"r9", context->R9},
        {"r10", context->R10}, {"r11", context->R11}, {"r12", context->R12}, {"r13", context->R13},
        {"r14", context->R14}, {"r15", context->R15},
    };
    report.add("registers:");
    int on_line = 0;
    for (const Named& named : registers) {
        report.add(on_line++ % 4 == 0 ? "\n  " : "  ");
        report.add(named.name);
        report.add("=");
        report.add_hex(named.value);
    }
    report.add("\n");
#else
    (void)context;
    report.add("registers: not recorded on this processor\n");
#endif
}

unsigned long long stack_pointer(const CONTEXT* context) {
#if defined(__x86_64__)
    return context->Rsp;
#else
    (void)context;
    return 0;
#endif
}

// The system copies the words, refusing an unreadable address instead of faulting again.
bool copy_own_memory(unsigned long long address, unsigned long long* into, std::size_t bytes) {
    SIZE_T copied = 0;
    return ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(address), into, bytes, &copied) &&
           copied == bytes;
}

// True when some console output can be had for the report's reader.
bool console_output_reachable() {
    if (usable(console_output)) return true;
    HANDLE opened = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (!usable(opened)) return false;
    CloseHandle(opened);
    return true;
}

LONG WINAPI report_fault(EXCEPTION_POINTERS* fault) {
    // Without a console, or without a standard error to write to, the system's own
    // handling tells the user more than a report nobody can see.
    HANDLE standard_error = GetStdHandle(STD_ERROR_HANDLE);
    if (!usable(standard_error) || !console_output_reachable()) return EXCEPTION_CONTINUE_SEARCH;

    ReportBuffer& report = fault_report;
    report.length = 0;
    add_exception(report, fault->ExceptionRecord);
    add_registers(report, fault->ContextRecord);
    report.add_stack_top(stack_pointer(fault->ContextRecord), copy_own_memory);
    if (!write_all(standard_error, report.text, report.length)) return EXCEPTION_CONTINUE_SEARCH;
    ExitProcess(fault_exit_code);
}

// ---------------------------------------------------------------------------------------
// The console.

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
    if (usable(inherited)) SetStdHandle(which, inherited);
}

// ---------------------------------------------------------------------------------------
// The error file.

bool same_path(const char* left, const char* right) {
    return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, left, -1, right, -1) == CSTR_EQUAL;
}

// True when the file stands in the current directory under the name, with no link
// between: its final path is the directory's own final path and the name.
bool opened_in_current_directory(HANDLE file, const char* name) {
    // Room for a current directory deeper than the classic path limit.
    static char file_path[1024];
    static char expected_path[sizeof file_path];
    const DWORD file_length = GetFinalPathNameByHandleA(file, file_path, sizeof file_path, FILE_NAME_NORMALIZED);
    if (file_length == 0 || file_length >= sizeof file_path) return false;
    // A directory opens only with backup semantics; nothing is read from it.
    HANDLE directory = CreateFileA(".", 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (!usable(directory)) return false;
    DWORD length = GetFinalPathNameByHandleA(directory, expected_path, sizeof expected_path, FILE_NAME_NORMALIZED);
    CloseHandle(directory);
    if (length == 0 || length >= sizeof expected_path) return false;
    if (expected_path[length - 1] != '\\') expected_path[length++] = '\\';
    for (const char* rest = name; *rest != '\0'; ++rest) {
        if (length + 1 >= sizeof expected_path) return false;
        expected_path[length++] = *rest;
    }
    expected_path[length] = '\0';
    return same_path(file_path, expected_path);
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

class WindowsPlatform final : public Platform {
public:
    void install_fault_handler() override {
        ULONG guarantee = fault_handler_stack;
        SetThreadStackGuarantee(&guarantee);
        SetUnhandledExceptionFilter(report_fault);
    }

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

    [[noreturn]] void exit_process(int exit_code) override { ExitProcess(static_cast<UINT>(exit_code)); }

    bool replace_error_file(const char* name, std::string_view content) override {
        // A reparse point (a symbolic link or a junction) in place of the file is opened
        // as itself, never followed, and refused before anything is emptied, so the report
        // never lands elsewhere. Where the system follows a link all the same (Wine, for
        // the links of its host), the file's final path gives the link away. A file with
        // a second name, or a device, is not ours to overwrite either. No sharing for
        // writing: a concurrent run finds the file taken and skips it.
        HANDLE file = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (!usable(file)) return false;
        BY_HANDLE_FILE_INFORMATION information;
        const bool ours = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information) &&
                          (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
                          information.nNumberOfLinks <= 1 && opened_in_current_directory(file, name);
        // The whole content in one write; a write that fails leaves an empty file, never a
        // part of a report.
        bool written = ours && SetEndOfFile(file) && write_all(file, content.data(), content.size());
        if (ours && !written) {
            SetFilePointer(file, 0, nullptr, FILE_BEGIN);
            SetEndOfFile(file);
        }
        CloseHandle(file);
        return written;
    }

    WriteResult write_standard_output(std::string_view bytes) override { return write_stream(STD_OUTPUT_HANDLE, bytes); }

    WriteResult write_standard_error(std::string_view bytes) override { return write_stream(STD_ERROR_HANDLE, bytes); }

    std::string_view line_end() const override { return "\r\n"; }

    bool prepare_console() override {
        const StandardHandles inherited = inherited_standard_handles();
        // Fails, harmlessly, for a process that has a console already.
        if (AllocConsole()) {
            keep_inherited(STD_INPUT_HANDLE, inherited.input);
            keep_inherited(STD_OUTPUT_HANDLE, inherited.output);
            keep_inherited(STD_ERROR_HANDLE, inherited.error);
        }
        console_output = GetStdHandle(STD_OUTPUT_HANDLE);
        CONSOLE_SCREEN_BUFFER_INFO information;
        const bool stdout_is_console = usable(console_output) && GetConsoleScreenBufferInfo(console_output, &information);
        if (!stdout_is_console) {
            // Standard output is a file, a pipe or another device; the console's own
            // screen buffer takes the console text.
            console_output = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, 0, nullptr);
            if (!usable(console_output)) console_output = nullptr;
        }
        SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), processed_line_echo_input);
        return stdout_is_console;
    }

    // The console was settled at the first write.
    bool reach_console() override { return console_output != nullptr; }

    ScreenInfo screen_info() override {
        ScreenInfo screen;
        CONSOLE_SCREEN_BUFFER_INFO information;
        if (!GetConsoleScreenBufferInfo(console_output, &information)) return screen;
        screen.rows = information.dwSize.Y;
        screen.columns = information.dwSize.X;
        screen.cursor = {information.dwCursorPosition.Y, information.dwCursorPosition.X};
        screen.attribute = information.wAttributes;
        return screen;
    }

    void write_cells(CursorPosition at, std::string_view characters, std::uint16_t attribute,
                     int last_column) override {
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

    void set_cursor(CursorPosition at) override {
        SetConsoleCursorPosition(console_output, COORD{static_cast<SHORT>(at.column), static_cast<SHORT>(at.row)});
    }

    void scroll_up_one_row(int last_column, char fill, std::uint16_t attribute) override {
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

    bool read_key_event(KeyEvent& event) override {
        // The keyboard itself, not standard input: a redirected input does not feed it.
        if (!usable(keyboard_)) {
            keyboard_ = CreateFileA("conin$", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
            if (!usable(keyboard_)) return false;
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

    void finish_console() override {
        if (usable(console_output)) SetConsoleMode(console_output, processed_wrapping_output);
    }

private:
    static constexpr std::size_t cell_row_size = 128;
    CHAR_INFO cells_[cell_row_size];
    HANDLE keyboard_ = nullptr;
};

}  // namespace

Platform& native_platform() {
    static WindowsPlatform platform;
    return platform;
}

}  // namespace netsift
