// The platform on POSIX systems: the controlling terminal stands for the console, and
// the process services come from the kernel's own calls.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <termios.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/report_buffer.h"

namespace netsift {

namespace {

// ---------------------------------------------------------------------------------------
// Small helpers that are safe inside a signal handler.

void write_all(int descriptor, const char* bytes, std::size_t length) {
    while (length > 0) {
        ssize_t written = ::write(descriptor, bytes, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
}

// ---------------------------------------------------------------------------------------
// The last-resort fault report.

alignas(16) char fault_stack[64 * 1024];  // the handler's own stack, so a stack overflow is caught
constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

const char* fault_kind(int signal_number) {
    switch (signal_number) {
        case SIGSEGV: return "invalid memory access (SIGSEGV)";
        case SIGBUS: return "bus error (SIGBUS)";
        case SIGILL: return "illegal instruction (SIGILL)";
        case SIGFPE: return "arithmetic fault (SIGFPE)";
        default: return "fault";
    }
}

void add_registers(ReportBuffer& report, const ucontext_t* context) {
#if defined(__x86_64__)
    struct Named {
        const char* name;
        int index;
    };
    static constexpr Named registers[] = {
        {"rip", REG_RIP}, {"rsp", REG_RSP}, {"rbp", REG_RBP}, {"eflags", REG_EFL},
        {"rax", REG_RAX}, {"rbx", REG_RBX}, {"rcx", REG_RCX}, {"rdx", REG_RDX},
        {"rsi", REG_RSI}, {"rdi", REG_RDI}, {"r8", REG_R8},   {"r9", REG_R9},
        {"r10", REG_R10}, {"r11", REG_R11}, {"r12", REG_R12}, {"r13", REG_R13},
        {"r14", REG_R14}, {"r15", REG_R15},
    };
    report.add("registers:");
    int on_line = 0;
    for (const Named& named : registers) {
        report.add(on_line++ % 4 == 0 ? "\n  " : "  ");
        report.add(named.name);
        report.add("=");
        report.add_hex(static_cast<unsigned long long>(context->uc_mcontext.gregs[named.index]));
    }
    report.add("\n");
#else
    (void)context;
    report.add("registers: not recorded on this processor\n");
#endif
}

unsigned long long stack_pointer(const ucontext_t* context) {
#if defined(__x86_64__)
    return static_cast<unsigned long long>(context->uc_mcontext.gregs[REG_RSP]);
#else
    (void)context;
    return 0;
#endif
}

// The kernel copies the words, refusing an unreadable address instead of faulting again.
bool copy_own_memory(unsigned long long address, unsigned long long* into, std::size_t bytes) {
    iovec local{into, bytes};
    iovec remote{reinterpret_cast<void*>(address), bytes};
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(bytes);
}

void leave_fault_to_system(int signal_number) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal_number, &fallback, nullptr);
    // Returning re-runs the faulting instruction, which now meets the default action.
}

void report_fault(int signal_number, siginfo_t* info, void* raw_context) {
    const auto* context = static_cast<const ucontext_t*>(raw_context);
    ReportBuffer report;
    report.add("\nnetsift: machine-level fault: ");
    report.add(fault_kind(signal_number));
    report.add("\nfault address: ");
    report.add_hex(reinterpret_cast<unsigned long long>(info->si_addr));
    report.add("\n");
    add_registers(report, context);
    report.add_stack_top(stack_pointer(context), copy_own_memory);

    if (::write(STDERR_FILENO, report.text, 0) < 0) {
        leave_fault_to_system(signal_number);
        return;
    }
    const char* bytes = report.text;
    std::size_t left = report.length;
    while (left > 0) {
        ssize_t written = ::write(STDERR_FILENO, bytes, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            leave_fault_to_system(signal_number);
            return;
        }
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
    _exit(255);  // all bits set, as the low 8 bits that a POSIX exit status carries
}

// ---------------------------------------------------------------------------------------
// The terminal's keys.

// What the pause reads when the terminal has no key to give.
constexpr std::uint16_t no_scan_code = 0;

struct TerminalKey {
    const char* sequence;  // after the escape byte
    std::uint16_t scan_code;
};

// Escape sequences of the common terminals, as the keys whose scan codes they stand for.
constexpr TerminalKey terminal_keys[] = {
    {"[A", 72},   {"[B", 80},   {"[C", 77},   {"[D", 75},   {"OA", 72},   {"OB", 80},
    {"OC", 77},   {"OD", 75},   {"[H", 71},   {"[F", 79},   {"OH", 71},   {"OF", 79},
    {"[1~", 71},  {"[4~", 79},  {"[7~", 71},  {"[8~", 79},  {"[2~", 82},  {"[3~", 83},
    {"[5~", 73},  {"[6~", 81},  {"OM", 28},   {"OP", 59},   {"OQ", 60},   {"OR", 61},
    {"OS", 62},   {"[11~", 59}, {"[12~", 60}, {"[13~", 61}, {"[14~", 62}, {"[15~", 63},
    {"[17~", 64}, {"[18~", 65}, {"[19~", 66}, {"[20~", 67}, {"[21~", 68}, {"[23~", 87},
    {"[24~", 88},
};

KeyEvent character_key(unsigned char character, std::uint16_t scan_code = no_scan_code) {
    KeyEvent event;
    event.character = character;
    event.virtual_key = character;
    event.scan_code = scan_code;
    return event;
}

KeyEvent enhanced_key(std::uint16_t scan_code) {
    KeyEvent event;
    event.enhanced = true;
    event.scan_code = scan_code;
    return event;
}

// ---------------------------------------------------------------------------------------
// How a cell's byte shows on the terminal: printable ASCII as it is; every other byte as
// the glyph the console's code page 437 gives it, or "?" where the terminal is not UTF-8.
// No byte the terminal would act on ever reaches it from a cell.

constexpr const char* code_page_glyphs[256] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "⌂",
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", " ",
};

bool text_mentions_utf8(const char* value) {
    for (; *value != '\0'; ++value) {
        if ((value[0] == 'U' || value[0] == 'u') && (value[1] == 'T' || value[1] == 't') &&
            (value[2] == 'F' || value[2] == 'f')) {
            const char* rest = value[3] == '-' ? value + 4 : value + 3;
            if (rest[0] == '8') return true;
        }
    }
    return false;
}

// The terminal's character set, as the environment names it for the programs it starts.
bool terminal_is_utf8() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return text_mentions_utf8(value);
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// Restoring the terminal when a signal ends the process during a key read.

int signal_terminal = -1;
termios signal_saved_modes;
constexpr int ending_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

void restore_terminal_and_end(int signal_number) {
    if (signal_terminal >= 0) tcsetattr(signal_terminal, TCSANOW, &signal_saved_modes);
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

class PosixPlatform final : public Platform {
public:
    void install_fault_handler() override {
        stack_t alternate{};
        alternate.ss_sp = fault_stack;
        alternate.ss_size = sizeof fault_stack;
        sigaltstack(&alternate, nullptr);
        struct sigaction action {};
        action.sa_sigaction = report_fault;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (int signal_number : fault_signals) sigaction(signal_number, &action, nullptr);
    }

    const char* command_line() override { return nullptr; }

    std::size_t program_path(char* buffer, std::size_t size) override {
        if (size == 0) return 0;
        ssize_t length = readlink("/proc/self/exe", buffer, size - 1);
        if (length <= 0) return 0;
        buffer[length] = '\0';
        return static_cast<std::size_t>(length);
    }

    [[noreturn]] void exit_process(int exit_code) override { _exit(exit_code); }

    bool create_error_file(const char* name) override {
        // A link in place of the file is refused, so the report never lands elsewhere.
        error_file_ = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        return error_file_ >= 0;
    }

    void write_error_file(std::string_view bytes) override {
        if (error_file_ >= 0) write_all(error_file_, bytes.data(), bytes.size());
    }

    void close_error_file() override {
        if (error_file_ >= 0) close(error_file_);
        error_file_ = -1;
    }

    void write_standard_output(std::string_view bytes) override {
        write_all(STDOUT_FILENO, bytes.data(), bytes.size());
    }

    void write_standard_error(std::string_view bytes) override {
        write_all(STDERR_FILENO, bytes.data(), bytes.size());
    }

    ConsoleSetup prepare_console() override {
        terminal_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminal_ < 0) return {false, false};
        // Standard output is the console when it is this process's controlling terminal.
        const bool same = isatty(STDOUT_FILENO) && tcgetsid(STDOUT_FILENO) == getsid(0);
        return {same, true};
    }

    ScreenInfo screen_info() override {
        learn_terminal();
        return {rows_, columns_, cursor_, 7};
    }

    void write_cells(CursorPosition at, std::string_view characters, std::uint16_t,
                     int last_column) override {
        learn_terminal();
        if (at.row < 0 || at.row >= rows_ || at.column < 0) return;
        int limit = last_column < columns_ - 1 ? last_column : columns_ - 1;
        int count = static_cast<int>(characters.size());
        if (at.column + count - 1 > limit) count = limit - at.column + 1;
        if (count <= 0) return;
        move_terminal_cursor(at);
        for (int index = 0; index < count; ++index) {
            put_cell(static_cast<unsigned char>(characters[static_cast<std::size_t>(index)]));
        }
        wrote_cells_ = true;
        // After the last column the terminal's cursor waits at that column, so its
        // position is taken as unknown until the next move sets it.
        terminal_column_ = at.column + count <= columns_ - 1 ? at.column + count : -1;
    }

    void set_cursor(CursorPosition at) override {
        learn_terminal();
        // A position outside the screen is refused, as a console refuses it.
        if (at.row < 0 || at.row >= rows_ || at.column < 0 || at.column >= columns_) return;
        cursor_ = at;
    }

    void scroll_up_one_row(int, char, std::uint16_t) override {
        learn_terminal();
        // A line feed on the terminal's last row scrolls the whole screen; the new bottom
        // row is blank.
        move_terminal_cursor({rows_ - 1, terminal_column_ < 0 ? 0 : terminal_column_});
        put_bytes("\n", 1);
        terminal_column_ = -1;
    }

    bool read_key_event(KeyEvent& event) override {
        // A job in the background may not read the terminal: there is no key to wait for.
        if (terminal_ < 0 || !in_foreground()) return false;
        learn_terminal();
        move_terminal_cursor(cursor_);
        flush_terminal();
        termios saved{};
        const bool switched = tcgetattr(terminal_, &saved) == 0;
        if (switched) enter_raw_mode(saved);
        bool got = typed_length_ > 0 || read_raw(typed_ahead_, sizeof typed_ahead_, typed_length_, -1);
        if (got) event = decode_key(switched ? saved.c_cc[VERASE] : 127);
        if (switched) leave_raw_mode(saved);
        return got;
    }

    void finish_console() override {
        if (terminal_ < 0) return;
        if (wrote_cells_) {
            move_terminal_cursor(cursor_);
            // The shell's prompt starts on a line of its own.
            if (cursor_.column != 0) put_bytes("\n", 1);
        }
        flush_terminal();
    }

private:
    int error_file_ = -1;
    int terminal_ = -1;
    bool learned_ = false;
    bool utf8_ = false;
    bool wrote_cells_ = false;
    int rows_ = 24;
    int columns_ = 80;
    CursorPosition cursor_;        // the console's cursor, as the writer placed it
    int terminal_row_ = 0;         // where the terminal's own cursor stands
    int terminal_column_ = -1;     // -1: not known
    char output_[8192];
    std::size_t output_length_ = 0;
    unsigned char typed_ahead_[256];  // bytes read from the keyboard, not yet decoded
    std::size_t typed_length_ = 0;

    // The screen's size, its character set and, by the run's one position query, where
    // the cursor stands.
    void learn_terminal() {
        if (learned_ || terminal_ < 0) return;
        learned_ = true;
        winsize size{};
        if (ioctl(terminal_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
            rows_ = size.ws_row;
            columns_ = size.ws_col;
        }
        utf8_ = terminal_is_utf8();
        cursor_ = query_cursor();
        terminal_row_ = cursor_.row;
        terminal_column_ = cursor_.column;
    }

    // Asks the terminal where its cursor is and waits a short while for the answer; keys
    // that arrive meanwhile are kept for the pause. Without an answer the cursor is taken
    // to be at the start of the last row, where a shell has just left it.
    CursorPosition query_cursor() {
        CursorPosition fallback{rows_ - 1, 0};
        termios saved{};
        // A job in the background would be stopped by the change of modes.
        if (!in_foreground() || tcgetattr(terminal_, &saved) != 0) return fallback;
        termios raw = raw_modes(saved);
        tcsetattr(terminal_, TCSANOW, &raw);
        write_all(terminal_, "\033[6n", 4);

        CursorPosition answer = fallback;
        unsigned char reply[64];
        std::size_t reply_length = 0;
        constexpr int answer_wait_ms = 200;
        bool answered = false;
        while (!answered) {
            std::size_t before = reply_length;
            if (!read_raw(reply, sizeof reply, reply_length, answer_wait_ms)) break;
            for (std::size_t index = before; index < reply_length; ++index) {
                if (reply[index] == 'R') answered = true;
            }
            if (reply_length == sizeof reply) break;
        }
        tcsetattr(terminal_, TCSANOW, &saved);
        // Keys typed before the answer came are the user's; the answer itself is not.
        for (std::size_t index = 0; index < reply_length; ++index) {
            if (reply[index] == '\033' && index + 1 < reply_length && reply[index + 1] == '[') {
                int row = 0;
                int column = 0;
                std::size_t cursor = index + 2;
                while (cursor < reply_length && reply[cursor] >= '0' && reply[cursor] <= '9') row = row * 10 + (reply[cursor++] - '0');
                if (cursor < reply_length && reply[cursor] == ';') {
                    ++cursor;
                    while (cursor < reply_length && reply[cursor] >= '0' && reply[cursor] <= '9') column = column * 10 + (reply[cursor++] - '0');
                    if (cursor < reply_length && reply[cursor] == 'R' && row >= 1 && column >= 1) {
                        answer = {row - 1 < rows_ ? row - 1 : rows_ - 1, column - 1 < columns_ ? column - 1 : columns_ - 1};
                        index = cursor;
                        continue;
                    }
                }
            }
            if (typed_length_ < sizeof typed_ahead_) typed_ahead_[typed_length_++] = reply[index];
        }
        return answer;
    }

    bool in_foreground() const { return tcgetpgrp(terminal_) == getpgrp(); }

    static termios raw_modes(const termios& saved) {
        termios raw = saved;
        raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
        raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        return raw;
    }

    // Reads what the keyboard has into the buffer, waiting at most wait_ms (-1: without
    // end). False when nothing came or the keyboard cannot be read.
    bool read_raw(unsigned char* buffer, std::size_t size, std::size_t& length, int wait_ms) {
        while (length < size) {
            pollfd watched{terminal_, POLLIN, 0};
            int ready = poll(&watched, 1, wait_ms);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0 || (watched.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return false;
            ssize_t count = ::read(terminal_, buffer + length, size - length);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) return false;
            length += static_cast<std::size_t>(count);
            return true;
        }
        return false;
    }

    // Raw mode for one key; a signal that ends the process meanwhile puts the modes back.
    void enter_raw_mode(const termios& saved) {
        signal_terminal = terminal_;
        signal_saved_modes = saved;
        struct sigaction action {};
        action.sa_handler = restore_terminal_and_end;
        sigemptyset(&action.sa_mask);
        for (int signal_number : ending_signals) sigaction(signal_number, &action, nullptr);
        termios raw = raw_modes(saved);
        tcsetattr(terminal_, TCSANOW, &raw);
    }

    void leave_raw_mode(const termios& saved) {
        tcsetattr(terminal_, TCSANOW, &saved);
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        for (int signal_number : ending_signals) sigaction(signal_number, &action, nullptr);
        signal_terminal = -1;
    }

    void drop_typed(std::size_t count) {
        std::memmove(typed_ahead_, typed_ahead_ + count, typed_length_ - count);
        typed_length_ -= count;
    }

    // Takes one key off the bytes read so far: an escape sequence when one follows at
    // once, otherwise one byte.
    KeyEvent decode_key(cc_t erase_character) {
        unsigned char first = typed_ahead_[0];
        if (first == '\033') {
            if (typed_length_ == 1) {
                // A lone Escape, unless the rest of a sequence is on its way.
                constexpr int sequence_wait_ms = 30;
                read_raw(typed_ahead_, sizeof typed_ahead_, typed_length_, sequence_wait_ms);
            }
            if (typed_length_ > 1 && (typed_ahead_[1] == '[' || typed_ahead_[1] == 'O')) {
                std::size_t end = 2;
                while (end < typed_length_ && !(typed_ahead_[end] >= 0x40 && typed_ahead_[end] <= 0x7e)) ++end;
                if (end == typed_length_) end = typed_length_ - 1;
                std::size_t length = end;  // the sequence after the escape byte
                std::uint16_t scan_code = no_scan_code;
                for (const TerminalKey& key : terminal_keys) {
                    if (std::strlen(key.sequence) == length &&
                        std::memcmp(key.sequence, typed_ahead_ + 1, length) == 0) {
                        scan_code = key.scan_code;
                    }
                }
                drop_typed(end + 1);
                return enhanced_key(scan_code);
            }
            drop_typed(1);
            return character_key(27, 1);
        }
        drop_typed(1);
        if (first == '\r') return character_key(13, 28);
        // The terminal's erase key, usually DEL, is the Backspace key.
        if (first == erase_character || first == '\b') return character_key(8, 14);
        return character_key(first);
    }

    void put_bytes(const char* bytes, std::size_t length) {
        if (output_length_ + length > sizeof output_) flush_terminal();
        std::memcpy(output_ + output_length_, bytes, length);
        output_length_ += length;
    }

    void put_number(int value) {
        char digits[12];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0);
        while (count > 0) put_bytes(&digits[--count], 1);
    }

    void put_cell(unsigned char byte) {
        if (byte >= 32 && byte < 127) {
            const char plain = static_cast<char>(byte);
            put_bytes(&plain, 1);
        } else if (utf8_) {
            const char* glyph = code_page_glyphs[byte];
            put_bytes(glyph, std::strlen(glyph));
        } else {
            put_bytes("?", 1);
        }
    }

    // Moves the terminal's cursor there with relative row moves and an absolute column,
    // so that no answer from the terminal is needed.
    void move_terminal_cursor(CursorPosition at) {
        if (at.row < terminal_row_) {
            put_bytes("\033[", 2);
            put_number(terminal_row_ - at.row);
            put_bytes("A", 1);
        } else if (at.row > terminal_row_) {
            put_bytes("\033[", 2);
            put_number(at.row - terminal_row_);
            put_bytes("B", 1);
        }
        terminal_row_ = at.row;
        if (terminal_column_ != at.column) {
            if (at.column == 0) {
                put_bytes("\r", 1);
            } else {
                put_bytes("\033[", 2);
                put_number(at.column + 1);
                put_bytes("G", 1);
            }
            terminal_column_ = at.column;
        }
    }

    void flush_terminal() {
        if (terminal_ >= 0 && output_length_ > 0) write_all(terminal_, output_, output_length_);
        output_length_ = 0;
    }
};

}  // namespace

Platform& native_platform() {
    static PosixPlatform platform;
    return platform;
}

}  // namespace netsift
