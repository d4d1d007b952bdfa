// One line of a list: where its entry stands and what labels it, without reading the
// entry itself. Lists come as plain lines with # or ; comments, as P2P block lists
// (NAME:FIRST-LAST) and as tables of fields (CSV as RFC 4180 quotes it, or columns).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "address/reader.h"

namespace netsift {

// The most bytes of an entry line that are read: a longer line is "line too long" and
// skipped unread, unless its entry (and label) ended within them. A table's row may carry
// long text in other fields, so it is read further.
inline constexpr std::size_t longest_entry_line = 512;
inline constexpr std::size_t longest_table_line = 64 * 1024;
// The field numbers the field options take: six digits, past any field of a line of 64 KiB.
inline constexpr std::size_t largest_field_number = 999999;

// The entry text of an input line of info: what stands before a "#", blanks around it
// trimmed; empty for a blank line or a comment. Lists read their lines by
// split_entry_line, which knows ; comments, P2P names and tables besides.
std::string_view entry_text(std::string_view line);

// Whether a comment begins in the line: something stands after its entry text. Of a long
// line only the start is read, and it is still an entry when a comment began there.
bool holds_comment(std::string_view line);

// What a list's lines are: entries one a line (alone or in a field of a table), the rows
// of RIR delegated statistics, or any text with entries to be found in it.
enum class ListForm : std::uint8_t { lines, rir, find };

// How a list's lines hold their entries.
struct LineLayout {
    std::size_t field = 0;        // 1-based field of the entry; 0: the whole line
    std::size_t label_field = 0;  // 1-based field of the label; 0: none
    char delimiter = 0;           // between fields; 0: runs of blanks
    // 1-based field of the last address of a range whose first is in `field`; 0: the
    // entry is one field.
    std::size_t last_field = 0;
    // The family of an address written as a decimal number; none: a number is no address.
    std::optional<Family> numbers = std::nullopt;
    ListForm form = ListForm::lines;
    // For a list that is a MaxMind DB file: the path in each network's record of the value
    // that labels it (`country.iso_code`); empty, the whole record as JSON.
    std::string_view record_label = {};
};

struct EntryLine {
    std::string_view entry;  // empty for a blank or comment line
    std::string_view last;   // the field of a range's last address, when the layout has one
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

// "no field FIELD, the line has FIELDS", the reason for a line too short; false.
bool refuse_missing_field(ReadProblem& problem, std::size_t field, std::size_t fields);

// Writes `text` with each "" as one quote; returns the end. `out` holds text.size() bytes.
char* write_undoubled_quotes(char* out, std::string_view text);

// Appends the label the line gives (its label field, P2P name or comment), each "" of a
// quoted field as one quote and a tab as a blank, so that a label keeps a column.
void append_own_label(std::string& labels, const EntryLine& line);

}  // namespace netsift
