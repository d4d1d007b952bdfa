// Lists of entries (addresses, networks, ranges), one a line, read into a set's builder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "address/entry_line.h"
#include "address/range_set.h"
#include "address/text.h"
#include "cli/command_context.h"
#include "cli/options.h"
#include "io/line_reader.h"
#include "threads/parallel_lines.h"

namespace netsift {

// What reading entries came to: the lines refused, and whether the input failed.
struct EntryReadResult {
    std::uint64_t bad_lines = 0;
    bool unreadable = false;  // could not be opened or a read failed; already reported

    void take(const EntryReadResult& other) {
        bad_lines += other.bad_lines;
        unreadable = unreadable || other.unreadable;
    }
};

// The most bytes of an entry line that are read: a longer line is "line too long" and
// skipped unread, unless its entry (and label) ended within them. A table's row may carry
// long text in other fields, so it is read further.
inline constexpr std::size_t longest_entry_line = 512;
inline constexpr std::size_t longest_table_line = 64 * 1024;

// Whether a comment begins in the line: something stands after its entry text. Of a long
// line only the start is read, and it is still an entry when a comment began there.
bool holds_comment(std::string_view line);

// The entry text of an input line of info: what stands before a "#", blanks around it
// trimmed; empty for a blank line or a comment. Lists read their lines by
// split_entry_line, which knows ; comments, P2P names and tables besides.
std::string_view entry_text(std::string_view line);

// The options of every list reader, --field N, --delimiter C and --label-field M, added
// to a command's own table (a plain array or one already joined from others); their ids
// stay clear of the command's and of the other shared options'.
enum LayoutOptionId { field_option_id = 2000, delimiter_option_id, label_field_option_id };

inline constexpr OptionSpec layout_options[] = {
    {field_option_id, "field", 0, true},
    {delimiter_option_id, "delimiter", 0, true},
    {label_field_option_id, "label-field", 0, true},
};

template <class Own>
constexpr auto with_layout_options(const Own& own) {
    return join_options(std::span(own), std::span(layout_options));
}

// The layout the options ask for; false after a usage error was reported.
bool read_layout(CommandContext& context, const ParsedArguments& parsed, LineLayout& layout);

// One entry as its list gives it; the views last only for the call.
struct ListedEntry {
    AddressRange range;
    const EntryLine& line;
    std::uint64_t line_number;
};

// Reads every line of an open reader, calling add(const ListedEntry&) for each entry. A
// bad line is reported as "netsift: NAME:LINE: REASON", counted and skipped; a failed
// read is reported as "netsift: NAME: REASON".
template <class Add>
EntryReadResult read_listed_entries(CommandContext& context, LineReader& reader, const LineLayout& layout,
                                    Add&& add);

// Opens the path ("-" for standard input) and reads it as above; a file that cannot be
// opened is reported as "netsift: PATH: REASON".
template <class Add>
EntryReadResult read_listed_file(CommandContext& context, std::string_view path, const LineLayout& layout, Add&& add);

// Told of each entry added, on the calling thread and in the order of the list: its
// family, its line and its own label (as append_own_label words it).
using EntryOrigins = std::function<void(Family family, std::uint64_t line_number, std::string_view own_label)>;

// Threads to read lists on: the engine and, for each of its pieces under way, what the
// piece added and refused, taken in the input's order.
class EntryThreads {
public:
    explicit EntryThreads(unsigned threads);
    ~EntryThreads();

private:
    friend EntryReadResult read_entry_file(CommandContext&, std::string_view, const LineLayout&, RangeSetBuilder&,
                                           EntryThreads*, const EntryOrigins*);
    // Where an entry of a piece came from, for a reader that is told of each.
    struct Origin {
        Family family;
        std::uint64_t line;  // within the piece, from 1
    };
    struct Piece {
        // Kept in order: the builder it joins decides whether to keep it.
        RangeSetBuilder added{RangeSetBuilder::Order::as_given};
        std::uint64_t lines = 0;
        std::vector<std::uint64_t> bad_lines;  // line numbers within the piece, from 1
        PackedTexts reasons;                   // the reason of each
        std::vector<Origin> origins;           // of each entry added, when asked for
        PackedTexts labels;                    // the own label of each
    };
    std::unique_ptr<ParallelLines> engine_;
    std::vector<Piece> pieces_;
};

// Reads each of the lists as read_listed_file does, calling add(list, entry) with the
// list's index among them; their names, as their readers tell them, go to `names`. False
// after a bad line or an unreadable list was reported.
template <class Add>
bool read_listed_files(CommandContext& context, std::span<const std::string_view> paths, const LineLayout& layout,
                       std::vector<std::string>& names, Add&& add);

// Appends the label an entry's line gives (its label field, P2P name or comment), each ""
// of a quoted field as one quote and a tab as a blank, so that a label keeps a column.
void append_own_label(std::string& labels, const EntryLine& line);

// The label people see beside an entry: the line's own label, after its list's name and
// a colon when several lists were read; without one, LIST:LINE. write(text) takes each part.
template <class Write>
void write_entry_label(Write&& write, std::string_view list_name, std::string_view own_label,
                       std::uint64_t line_number, bool several_lists);

// Opens the path and adds every entry in it to `set`, as read_listed_file reads them, and
// tells `origins` of each when given. With threads, the same entries, in the same order,
// and the same messages; the set's joins on the way are then sorted on the threads too.
EntryReadResult read_entry_file(CommandContext& context, std::string_view path, const LineLayout& layout,
                                RangeSetBuilder& set, EntryThreads* threads = nullptr,
                                const EntryOrigins* origins = nullptr);

namespace entry_list_detail {

EntryReadResult finish(CommandContext& context, const LineReader& reader, EntryReadResult result);
// Opens the reader, reading no more of a line than the layout's longest; false after the
// failure was reported.
bool open(CommandContext& context, LineReader& reader, const LineLayout& layout);

enum class ListLine { skipped, entry, bad };
// One line of a list, its byte order mark already taken off, `cut` when only its start
// was read: an entry (in range and parts), a bad line (with its reason) or nothing.
ListLine read_list_line(std::string_view line, bool cut, const LineLayout& layout, EntryLine& parts,
                        AddressRange& range, ReadProblem& problem, std::string_view& reason);

}  // namespace entry_list_detail

template <class Add>
EntryReadResult read_listed_entries(CommandContext& context, LineReader& reader, const LineLayout& layout,
                                    Add&& add) {
    EntryReadResult result;
    std::string_view line;
    EntryLine parts;
    ReadProblem problem;
    AddressRange range;
    std::string_view reason;
    while (reader.next(line)) {
        if (reader.line_number() == 1) line = without_byte_order_mark(line);
        switch (entry_list_detail::read_list_line(line, reader.cut(), layout, parts, range, problem, reason)) {
        case entry_list_detail::ListLine::skipped:
            continue;
        case entry_list_detail::ListLine::entry:
            add(ListedEntry{range, parts, reader.line_number()});
            continue;
        case entry_list_detail::ListLine::bad:
            ++result.bad_lines;
            context.report_line(reader.name(), reader.line_number(), reason);
            continue;
        }
    }
    return entry_list_detail::finish(context, reader, result);
}

template <class Add>
EntryReadResult read_listed_file(CommandContext& context, std::string_view path, const LineLayout& layout,
                                 Add&& add) {
    LineReader reader(context.files, path);
    if (!entry_list_detail::open(context, reader, layout)) return {0, true};
    return read_listed_entries(context, reader, layout, add);
}

template <class Add>
bool read_listed_files(CommandContext& context, std::span<const std::string_view> paths, const LineLayout& layout,
                       std::vector<std::string>& names, Add&& add) {
    EntryReadResult read;
    for (std::string_view path : paths) {
        LineReader reader(context.files, path);
        auto list = static_cast<std::uint32_t>(names.size());
        names.emplace_back(reader.name());
        if (!entry_list_detail::open(context, reader, layout)) {
            read.unreadable = true;
            continue;
        }
        read.take(read_listed_entries(context, reader, layout,
                                      [&](const ListedEntry& entry) { add(list, entry); }));
    }
    return read.bad_lines == 0 && !read.unreadable;
}

template <class Write>
void write_entry_label(Write&& write, std::string_view list_name, std::string_view own_label,
                       std::uint64_t line_number, bool several_lists) {
    if (!own_label.empty() && !several_lists) {
        write(own_label);
        return;
    }
    write(list_name);
    write(std::string_view(":"));
    if (!own_label.empty()) {
        write(own_label);
        return;
    }
    char number[decimal_text_capacity];
    write(std::string_view(number, static_cast<std::size_t>(write_decimal(number, line_number) - number)));
}

}  // namespace netsift
