// Lists of entries (addresses, networks, ranges), one a line, read into a set's builder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "address/range_set.h"
#include "commands/command_context.h"

namespace netsift {

// What reading entries came to: the lines refused, and whether the input failed.
struct EntryReadResult {
    std::uint64_t bad_lines = 0;
    bool unreadable = false;  // could not be opened or a read failed; already reported
};

// The entry text of a line: what stands before a "#", blanks around it trimmed; empty
// for a blank line or a comment.
std::string_view entry_text(std::string_view line);

// The label of an entry for people: the comment on its line (the text after "#", blanks
// around it trimmed) when there is one, else NAME:LINE.
std::string entry_label(std::string_view line, std::string_view name, std::uint64_t line_number);

// Opens the path ("-" for standard input) and adds every entry in it to `set`. A bad line
// is reported as "netsift: NAME:LINE: REASON", counted and skipped; a file that cannot be
// opened or read is reported as "netsift: NAME: REASON".
EntryReadResult read_entry_file(CommandContext& context, std::string_view path, RangeSetBuilder& set);

}  // namespace netsift
