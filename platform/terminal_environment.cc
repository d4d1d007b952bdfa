// The terminal's character set and kind, from the environment's values.
#include "platform/terminal_environment.h"

#include <string_view>

namespace netsift {

namespace {

bool mentions_utf8(std::string_view value) {
    for (std::size_t at = value.find_first_of("uU"); at != std::string_view::npos;
         at = value.find_first_of("uU", at + 1)) {
        std::string_view rest = value.substr(at);
        if (rest.size() < 4 || (rest[1] | 0x20) != 't' || (rest[2] | 0x20) != 'f') continue;
        rest.remove_prefix(rest[3] == '-' ? 4 : 3);
        if (!rest.empty() && rest[0] == '8') return true;
    }
    return false;
}

// Families whose members all take the ANSI cursor movements that the screen uses (up,
// down, to a column, back); a name is a member when it is the family's name or
// begins with it and a "-" (xterm-256color; screen.xterm-256color is a screen).
constexpr std::string_view ansi_families[] = {
    "alacritty", "ansi",  "contour", "cygwin", "eterm", "Eterm",   "foot",  "gnome",  "iterm",
    "iTerm.app", "kitty", "konsole", "kterm",  "linux", "mintty",  "mlterm", "putty", "rxvt",
    "screen",    "st",    "tmux",    "vt100",  "vt102", "vt220",   "vt320", "vt420",  "vt520",
    "vte",       "wezterm", "xterm",
};

bool in_family(std::string_view name, std::string_view family) {
    if (name.substr(0, family.size()) != family) return false;
    if (name.size() == family.size()) return true;
    const char next = name[family.size()];
    return next == '-' || next == '.';
}

}  // namespace

bool locale_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang) {
    for (const char* value : {lc_all, lc_ctype, lang}) {
        if (value != nullptr && *value != '\0') return mentions_utf8(value);
    }
    return false;
}

bool has_cursor_control(const char* term) {
    if (term == nullptr) return false;
    const std::string_view name(term);
    for (std::string_view family : ansi_families) {
        if (in_family(name, family)) return true;
    }
    return false;
}

}  // namespace netsift
