// The raw mode guard: the saved terminal modes and signal dispositions, and the handler
// that puts them back when a signal ends the process.
#include "platform/posix_raw_mode.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace netsift {

namespace {

constexpr int ending_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
constexpr std::size_t ending_signal_count = sizeof ending_signals / sizeof ending_signals[0];

// Shared with the signal handlers, so kept outside any object. The terminal is set
// last on entering and cleared first on leaving.
volatile sig_atomic_t raw_terminal = -1;
termios saved_modes;
struct sigaction saved_actions[ending_signal_count];
bool handler_installed[ending_signal_count];

void put_modes_back() {
    const int terminal = raw_terminal;
    if (terminal < 0) return;
    // A signal may interrupt the call; the modes must be back all the same.
    while (tcsetattr(terminal, TCSANOW, &saved_modes) != 0 && errno == EINTR) {
    }
}

void end_as_the_signal_would(int signal_number) {
    const int saved_errno = errno;
    put_modes_back();
    for (std::size_t index = 0; index < ending_signal_count; ++index) {
        if (ending_signals[index] == signal_number) sigaction(signal_number, &saved_actions[index], nullptr);
    }
    // Blocked while this handler runs; the disposition the process had meets it on return.
    raise(signal_number);
    errno = saved_errno;
}

termios raw_modes(const termios& modes) {
    termios raw = modes;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

}  // namespace

bool RawMode::enter(int terminal) {
    if (active()) return true;
    if (tcgetattr(terminal, &saved_modes) != 0) return false;
    struct sigaction handler {};
    handler.sa_handler = end_as_the_signal_would;
    sigemptyset(&handler.sa_mask);
    for (int signal_number : ending_signals) sigaddset(&handler.sa_mask, signal_number);
    for (std::size_t index = 0; index < ending_signal_count; ++index) {
        handler_installed[index] = false;
        if (sigaction(ending_signals[index], nullptr, &saved_actions[index]) != 0) continue;
        // An ignored signal is the caller's choice (nohup, trap '' TERM) and stays so.
        if (saved_actions[index].sa_handler == SIG_IGN) continue;
        handler_installed[index] = sigaction(ending_signals[index], &handler, nullptr) == 0;
    }
    raw_terminal = terminal;
    const termios raw = raw_modes(saved_modes);
    if (tcsetattr(terminal, TCSANOW, &raw) != 0) {
        leave();
        return false;
    }
    return true;
}

void RawMode::leave() {
    if (!active()) return;
    put_modes_back();
    raw_terminal = -1;
    for (std::size_t index = 0; index < ending_signal_count; ++index) {
        if (handler_installed[index]) sigaction(ending_signals[index], &saved_actions[index], nullptr);
        handler_installed[index] = false;
    }
}

bool RawMode::active() const { return raw_terminal >= 0; }

unsigned char RawMode::erase_character() const { return saved_modes.c_cc[VERASE]; }

void restore_terminal_modes_in_signal_handler() { put_modes_back(); }

}  // namespace netsift
