// What the environment tells about the terminal a run was started on, read from the
// variables' values alone: the terminal itself is never asked.
#pragma once

namespace netsift {

// The terminal's character set is UTF-8: the first of LC_ALL, LC_CTYPE and LANG that is
// set and not empty names it (nullptr for one that is unset).
bool locale_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang);

// TERM names a terminal of the ANSI family, which takes cursor movement sequences.
// "dumb", an unset or empty TERM and a name of no known family take plain text only.
bool has_cursor_control(const char* term);

}  // namespace netsift
