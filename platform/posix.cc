// The platform on POSIX systems: the controlling terminal stands for the console, and
// the process services come from the kernel's own calls. The terminal is opened only
// when console text or the pause needs it, and read only at the pause.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/auxv.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/platform.h"
#include "platform/posix_fault_report.h"
#include "platform/posix_raw_mode.h"
#include "platform/terminal_environment.h"
#include "platform/terminal_keys.h"
#include "platform/terminal_output.h"

namespace netsift {

namespace {

// Writes every byte: the system's reason when it cannot.
WriteResult write_all(int descriptor, std::string_view bytes) {
    const char* next = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, next, left);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return {false, std::strerror(errno)};
        if (written == 0) return {false, "no byte was written"};
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    return {};
}

// With a standard stream closed, a file opened now would take its number and receive
// what was meant for that stream; every file of ours stands above them.
int open_above_standard_streams(const char* path, int flags, mode_t mode = 0) {
    const int opened = ::open(path, flags | O_CLOEXEC, mode);
    if (opened < 0 || opened > STDERR_FILENO) return opened;
    const int moved = fcntl(opened, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(opened);
    return moved;
}

// Only a plain file of ours with this one name, that we may write, may be replaced; no
// file at all is fine. old_mode: the old file's permissions, which the new one keeps;
// 0 when there is none.
bool may_replace(const char* name, mode_t& old_mode) {
    struct stat existing {};
    old_mode = 0;
    if (lstat(name, &existing) != 0) return errno == ENOENT;
    old_mode = existing.st_mode & 07777;
    return S_ISREG(existing.st_mode) && existing.st_nlink == 1 && existing.st_uid == geteuid() &&
           faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) == 0;
}

// The terminal's screen, apart from the platform: a run that shows nothing on the
// terminal never touches its memory.
std::optional<TerminalOutput> terminal_screen;

class PosixPlatform final : public Platform {
public:
    constexpr PosixPlatform() = default;

    void install_fault_handler() override { netsift::install_fault_handler(); }

    const char* command_line() override { return nullptr; }

    std::size_t program_path(char* buffer, std::size_t size) override {
        if (size == 0) return 0;
        // The full path the program was started by, as the system names a program's
        // file; the kernel's link to the file, which costs a system call, only when the
        // program was started by a relative path.
        const auto* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
        if (started != nullptr && started[0] == '/') {
            const std::size_t length = strnlen(started, size - 1);
            std::memcpy(buffer, started, length);
            buffer[length] = '\0';
            return length;
        }
        ssize_t length = readlink("/proc/self/exe", buffer, size - 1);
        if (length <= 0) return 0;
        buffer[length] = '\0';
        return static_cast<std::size_t>(length);
    }

    void release_free_memory() override {
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    }

    [[noreturn]] void exit_process(int exit_code) override {
        raw_mode_.leave();
        _exit(exit_code);
    }

    // The content goes into a new file beside the old one, which is renamed over it once
    // whole: a concurrent run's report is never mixed in, and a full disk leaves the old
    // file as it was and no part of the new one.
    bool replace_error_file(const char* name, std::string_view content) override {
        mode_t old_mode = 0;
        if (!may_replace(name, old_mode)) return false;
        char temporary[256];
        int file = -1;
        for (int attempt = 0; attempt < 100 && file < 0; ++attempt) {
            std::snprintf(temporary, sizeof temporary, "%s.%ld-%d.tmp", name, static_cast<long>(getpid()), attempt);
            file = open_above_standard_streams(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
            if (file < 0 && errno != EEXIST) return false;
        }
        if (file < 0) return false;
        if (old_mode != 0) fchmod(file, old_mode);
        const bool written = write_all(file, content).written;
        const bool closed = close(file) == 0;
        if (written && closed && rename(temporary, name) == 0) return true;
        unlink(temporary);
        return false;
    }

    WriteResult write_standard_output(std::string_view bytes) override { return write_all(STDOUT_FILENO, bytes); }

    WriteResult write_standard_error(std::string_view bytes) override { return write_all(STDERR_FILENO, bytes); }

    std::string_view line_end() const override { return "\n"; }

    bool prepare_console() override {
        // Standard output is the console when it is this process's controlling terminal.
        stdout_is_terminal_ = isatty(STDOUT_FILENO) && tcgetsid(STDOUT_FILENO) == getsid(0);
        if (stdout_is_terminal_) screen_descriptor_ = STDOUT_FILENO;
        return stdout_is_terminal_;
    }

    bool reach_console() override {
        if (screen_descriptor_ >= 0) return true;
        screen_descriptor_ = terminal();
        return screen_descriptor_ >= 0;
    }

    ScreenInfo screen_info() override {
        TerminalOutput& screen = screen_output();
        // The writer's row is always the last: each of its line feeds is one the terminal
        // itself carries out, moving down or scrolling as it must.
        return {rows_, columns_, {rows_ - 1, screen.column()}, 7};
    }

    void write_cells(CursorPosition at, std::string_view characters, std::uint16_t, int last_column) override {
        TerminalOutput& screen = screen_output();
        screen.write_cells(at.column, characters, last_column);
        hand_on_if_full();
    }

    void set_cursor(CursorPosition at) override {
        // A position outside the writer's row is refused, as a console refuses one
        // outside its screen.
        if (at.column < 0 || at.column > TerminalOutput::row_width) return;
        screen_output().set_column(at.column);
    }

    void scroll_up_one_row(int, char, std::uint16_t) override {
        screen_output().new_row();
        hand_on_if_full();
    }

    bool read_key_event(KeyEvent& event) override {
        const int keyboard = terminal();
        // A job in the background may not read the terminal: there is no key to wait for.
        if (keyboard < 0 || !in_foreground(keyboard)) return false;
        screen_output().show_cursor();
        hand_on();
        // Raw mode from the first key to the end of the pause, so that no key typed
        // between two reads is echoed by the terminal itself.
        const bool raw = raw_mode_.enter(keyboard);
        if (typed_length_ == 0 && !read_raw(keyboard, -1)) return false;
        // A lone Escape, unless the rest of a sequence is on its way.
        constexpr int sequence_wait_ms = 30;
        if (may_continue_as_sequence(typed())) read_raw(keyboard, sequence_wait_ms);
        const DecodedKey key = decode_key(typed(), raw ? raw_mode_.erase_character() : 127);
        typed_length_ -= key.length;
        std::memmove(typed_ahead_, typed_ahead_ + key.length, typed_length_);
        event = key.event;
        return true;
    }

    void finish_console() override {
        raw_mode_.leave();
        if (screen_ != nullptr) {
            screen_->finish();
            hand_on();
        }
    }

private:
    bool stdout_is_terminal_ = false;
    int terminal_ = -1;  // the controlling terminal, once opened
    bool terminal_opened_ = false;
    int screen_descriptor_ = -1;  // where console text goes: standard output or the terminal
    TerminalOutput* screen_ = nullptr;
    int rows_ = 24;
    int columns_ = TerminalOutput::row_width;
    RawMode raw_mode_;
    std::size_t typed_length_ = 0;
    char typed_ahead_[256] = {};  // bytes read from the keyboard, not yet decoded

    int terminal() {
        if (!terminal_opened_) {
            terminal_opened_ = true;
            terminal_ = open_above_standard_streams("/dev/tty", O_RDWR | O_NOCTTY);
        }
        return terminal_;
    }

    // The terminal's size and kind, learnt from the system and the environment when the
    // first console text comes; the terminal is never asked.
    TerminalOutput& screen_output() {
        if (screen_ == nullptr) {
            TerminalKind kind;
            winsize size{};
            if (screen_descriptor_ >= 0 && ioctl(screen_descriptor_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
                size.ws_col > 0) {
                rows_ = size.ws_row;
                columns_ = size.ws_col;
                kind.columns = size.ws_col;
            }
            kind.cursor_control = has_cursor_control(std::getenv("TERM"));
            kind.utf8 = locale_is_utf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
            screen_ = &terminal_screen.emplace(kind);
        }
        return *screen_;
    }

    void hand_on() {
        if (screen_ == nullptr) return;
        if (screen_descriptor_ >= 0) write_all(screen_descriptor_, screen_->bytes());
        screen_->clear_bytes();
    }

    void hand_on_if_full() {
        if (screen_->needs_handing_on()) hand_on();
    }

    std::string_view typed() const { return {typed_ahead_, typed_length_}; }

    static bool in_foreground(int terminal) { return tcgetpgrp(terminal) == getpgrp(); }

    // Reads what the keyboard has, waiting at most wait_ms (-1: without end). False when
    // nothing came or the keyboard cannot be read.
    bool read_raw(int keyboard, int wait_ms) {
        while (typed_length_ < sizeof typed_ahead_) {
            pollfd watched{keyboard, POLLIN, 0};
            int ready = poll(&watched, 1, wait_ms);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0 || (watched.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return false;
            ssize_t count = ::read(keyboard, typed_ahead_ + typed_length_, sizeof typed_ahead_ - typed_length_);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) return false;
            typed_length_ += static_cast<std::size_t>(count);
            return true;
        }
        return false;
    }
};

// Set up when the program is loaded: no guard and no constructor run at start-up.
constinit PosixPlatform native;

}  // namespace

Platform& native_platform() { return native; }

}  // namespace netsift
