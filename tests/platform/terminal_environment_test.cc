// The terminal's character set and kind, as the environment's values name them.
#include "platform/terminal_environment.h"

#include <gtest/gtest.h>

namespace netsift {
namespace {

TEST(TerminalEnvironment, TheFirstLocaleVariableSetDecides) {
    struct Case {
        const char* lc_all;
        const char* lc_ctype;
        const char* lang;
        bool utf8;
    };
    const Case cases[] = {
        {nullptr, nullptr, "C.UTF-8", true},
        {nullptr, nullptr, "en_US.utf8", true},
        {"", "de_DE.Utf-8", nullptr, true},      // an empty variable counts as unset
        {"C", nullptr, "en_US.UTF-8", false},    // LC_ALL decides
        {nullptr, nullptr, "en_US.UTF-16", false},
        {nullptr, nullptr, "ut", false},
        {nullptr, nullptr, nullptr, false},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(locale_is_utf8(row.lc_all, row.lc_ctype, row.lang), row.utf8)
            << (row.lc_all ? row.lc_all : "-") << " " << (row.lc_ctype ? row.lc_ctype : "-") << " "
            << (row.lang ? row.lang : "-");
    }
}

TEST(TerminalEnvironment, OnlyKnownTerminalsGetCursorControl) {
    for (const char* term : {"xterm", "xterm-256color", "screen", "screen.xterm-256color", "tmux-256color", "linux",
                             "vt100", "rxvt-unicode", "st-256color", "alacritty"}) {
        EXPECT_TRUE(has_cursor_control(term)) << term;
    }
    // TERM=dumb got escape sequences; so would a terminal of unknown kind.
    for (const char* term : {"dumb", "", "xtermish", "stterm", "unknown", "emacs"}) {
        EXPECT_FALSE(has_cursor_control(term)) << term;
    }
    EXPECT_FALSE(has_cursor_control(nullptr));
}

}  // namespace
}  // namespace netsift
