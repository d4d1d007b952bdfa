// The terminal's raw mode for the pause, owned by one guard that puts back the terminal's
// modes and the signal dispositions it replaced on every way out.
#pragma once

namespace netsift {

class RawMode {
public:
    constexpr RawMode() = default;
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;
    ~RawMode() { leave(); }

    // Saves the terminal's modes and switches it to raw mode: no echo, no line editing,
    // no signals from keys. A signal that ends the process meanwhile puts the modes back
    // first and then meets the disposition the process had; a signal the process ignores
    // stays ignored. False, with nothing changed, when the terminal has no modes.
    bool enter(int terminal);
    // Puts the modes back, then the dispositions. Nothing happens when not in raw mode.
    void leave();
    bool active() const;
    // The terminal's erase key as its modes name it, usually DEL.
    unsigned char erase_character() const;
};

// For the fault handler: puts the terminal's saved modes back when raw mode is on.
// Only async-signal-safe calls.
void restore_terminal_modes_in_signal_handler();

}  // namespace netsift
