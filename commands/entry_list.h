// Lists of entries (addresses, networks, ranges), one a line, read into a set's builder.
#pragma once

#include <cstdint>
#include <string_view>

#include "address/range_set.h"
#include "address/reader.h"
#include "commands/command_context.h"
#include "commands/line_reader.h"

namespace netsift {

// What reading entries came to: the lines refused, and whether the input failed.
struct EntryReadResult {
    std::uint64_t bad_lines = 0;
    bool unreadable = false;  // could not be opened or a read failed; already reported
};

// The entry text of a line: what stands before a "#", blanks around it trimmed; empty
// for a blank line or a comment.
std::string_view entry_text(std::string_view line);

// The comment of a line, what stands after its "#", blanks around it trimmed.
std::string_view entry_comment(std::string_view line);

// "netsift: NAME:LINE: REASON" for the line the reader gave last.
void report_bad_line(CommandContext& context, const LineReader& reader, std::string_view reason);

// Calls take(range, line) for each entry of an open reader, with the line it stands in.
// A bad line is reported, counted and skipped; a failed read is reported.
template <class Take>
EntryReadResult for_each_entry(CommandContext& context, LineReader& reader, Take&& take) {
    EntryReadResult result;
    std::string_view line;
    AddressRange range;
    ReadProblem problem;
    while (reader.next(line)) {
        std::string_view text = entry_text(line);
        if (text.empty()) continue;
        if (read_entry(text, range, problem)) {
            take(range, line);
            continue;
        }
        ++result.bad_lines;
        report_bad_line(context, reader, problem.text());
    }
    if (reader.failed()) {
        context.report(reader.name(), reader.reason());
        result.unreadable = true;
    }
    return result;
}

// Opens the path ("-" for standard input) and adds every entry in it to `set`. A bad line
// is reported as "netsift: NAME:LINE: REASON", counted and skipped; a file that cannot be
// opened or read is reported as "netsift: NAME: REASON".
EntryReadResult read_entry_file(CommandContext& context, std::string_view path, RangeSetBuilder& set);

}  // namespace netsift
