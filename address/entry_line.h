// One line of a list: where its entry stands and what labels it, without reading the
// entry itself. Lists come as plain lines with # or ; comments, as P2P block lists
// (NAME:FIRST-LAST) and as tables of fields (CSV as RFC 4180 quotes it, or columns).
#pragma once

#include <cstddef>
#include <string_view>

#include "address/reader.h"

namespace netsift {

// How a list's lines hold their entries.
struct LineLayout {
    std::size_t field = 0;        // 1-based field of the entry; 0: the whole line
    std::size_t label_field = 0;  // 1-based field of the label; 0: none
    char delimiter = 0;           // between fields; 0: runs of blanks
};

struct EntryLine {
    std::string_view entry;  // empty for a blank or comment line
    // The entry as written, a P2P name included: what a user would search the file for.
    std::string_view written;
    // From the label field, else the P2P name, else the comment; empty when none.
    std::string_view label;
    // The label came from a quoted field that holds "" for each quote.
    bool label_has_doubled_quotes = false;
    // What the line gives ended before the line did, at a comment mark or a delimiter:
    // more text at its end could not change it.
    bool settled = false;
};

// The line without a UTF-8 byte order mark at its start; for the first line of a file.
std::string_view without_byte_order_mark(std::string_view line);

// Splits one line (its line feed already taken off). False, with the reason, for a line
// whose fields cannot be told apart (an unclosed quote) or that lacks the entry's field.
bool split_entry_line(std::string_view line, const LineLayout& layout, EntryLine& result, ReadProblem& problem);

// Writes `text` with each "" as one quote; returns the end. `out` holds text.size() bytes.
char* write_undoubled_quotes(char* out, std::string_view text);

}  // namespace netsift
