// Lists of entries (addresses, networks, ranges), one a line, read into a set's builder.
#pragma once

#include <cstddef>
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

// The most bytes of an entry line that are read: a longer line is "line too long" and
// skipped unread, unless a comment began within them.
inline constexpr std::size_t longest_entry_line = 512;

// Whether a comment begins in the line: something stands after its entry text. Of a long
// line only the start is read, and it is still an entry when a comment began there.
bool holds_comment(std::string_view line);

// The entry text of a line: what stands before a "#", blanks around it trimmed; empty
// for a blank line or a comment.
std::string_view entry_text(std::string_view line);

// The comment of a line, what stands after its "#", blanks around it trimmed.
std::string_view entry_comment(std::string_view line);

// Opens the path ("-" for standard input) and calls take(range, line, reader) for each
// entry in it, with the line it stands in. A bad line is reported as
// "netsift: NAME:LINE: REASON", counted and skipped; a file that cannot be opened or read
// is reported as "netsift: NAME: REASON".
template <class Take>
EntryReadResult for_each_entry(CommandContext& context, std::string_view path, Take&& take) {
    EntryReadResult result;
    LineReader reader(context.files, path);
    reader.keep_at_most(longest_entry_line);
    if (!reader.open()) {
        context.report(reader.name(), reader.reason());
        result.unreadable = true;
        return result;
    }
    std::string_view line;
    AddressRange range;
    ReadProblem problem;
    while (reader.next(line)) {
        std::string_view text = entry_text(line);
        bool too_long = reader.cut() && !holds_comment(line);
        if (text.empty() && !too_long) continue;
        if (too_long) {
            ++result.bad_lines;
            context.report_line(reader.name(), reader.line_number(), "line too long");
            continue;
        }
        if (read_entry(text, range, problem)) {
            take(range, line, reader);
            continue;
        }
        ++result.bad_lines;
        context.report_line(reader.name(), reader.line_number(), problem.text());
    }
    if (reader.failed()) {
        context.report(reader.name(), reader.reason());
        result.unreadable = true;
    }
    return result;
}

// Every entry of the path added to `set`, as for_each_entry reads them.
EntryReadResult read_entry_file(CommandContext& context, std::string_view path, RangeSetBuilder& set);

}  // namespace netsift
