// Lists of entries (addresses, networks, ranges), one a line, read into a set's builder
// or, with what each line says of its entry, into an entry list.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "address/characters.h"
#include "address/entry_line.h"
#include "address/entry_list.h"
#include "address/range_set.h"
#include "address/reader.h"
#include "address/text.h"
#include "cli/command_context.h"
#include "cli/options.h"
#include "io/line_reader.h"
#include "lists/list_lines.h"
#include "threads/parallel_lines.h"

namespace netsift {

// What reading entries came to: the lines refused, and whether the input failed.
struct EntryReadResult {
    std::uint64_t bad_lines = 0;  // lines skipped as bad, and inputs refused as bad input
    bool unreadable = false;  // could not be opened or a read failed; already reported

    bool good() const { return bad_lines == 0 && !unreadable; }

    void take(const EntryReadResult& other) {
        bad_lines += other.bad_lines;
        unreadable = unreadable || other.unreadable;
    }
};

// The options of every list reader, --field N (or A,B), --delimiter C, --label-field M,
// --mmdb-label PATH, --numeric 4|6, --layout rir, --find, --only-label L and
// --skip-label L, added to a command's own table (a plain array or one already joined
// from others); their ids stay clear of the command's and of the other shared options'.
enum LayoutOptionId {
    field_option_id = 2000,
    delimiter_option_id,
    label_field_option_id,
    mmdb_label_option_id,
    numeric_option_id,
    layout_option_id,
    find_option_id,
    only_label_option_id,
    skip_label_option_id,
};

inline constexpr OptionSpec layout_options[] = {
    {field_option_id, "field", 0, true},
    {delimiter_option_id, "delimiter", 0, true},
    {label_field_option_id, "label-field", 0, true},
    {mmdb_label_option_id, "mmdb-label", 0, true},
    {numeric_option_id, "numeric", 0, true},
    {layout_option_id, "layout", 0, true},
    {find_option_id, "find", 0, false},
    {only_label_option_id, "only-label", 0, true},
    {skip_label_option_id, "skip-label", 0, true},
};

template <class Own>
constexpr auto with_layout_options(const Own& own) {
    return join_options(std::span(own), std::span(layout_options));
}

// Entries given as one argument (sift's NETWORKS, mask's --preserve), separated by commas,
// each an address, a network or a range, given to add(range, text). False when one is
// bad: each is reported, as "netsift: ENTRY: REASON", when `report`.
template <class Add>
bool for_each_entry_in_argument(CommandContext& context, std::string_view list, bool report, Add&& add) {
    bool good = true;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = list.find(',', start);
        std::string_view piece = list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        AddressRange range;
        ReadProblem problem;
        if (trim_blanks(piece).empty()) {
            if (report) context.report(list, "empty entry");
            good = false;
        } else if (read_entry(piece, range, problem)) {
            add(range, trim_blanks(piece));
        } else {
            if (report) context.report(piece, problem.text());
            good = false;
        }
        if (comma == std::string_view::npos) return good;
        start = comma + 1;
    }
}

// The layout the options ask for; false after a usage error was reported.
bool read_layout(CommandContext& context, const ParsedArguments& parsed, ListLayout& layout);

// One entry as its list gives it; the views last only for the call.
struct ListedEntry {
    AddressRange range;
    std::string_view written;  // as LineEntry::written
    const EntryLine& line;
    std::uint64_t line_number;
    const LineEntry& source;

    std::string_view text() const { return source.text(); }
};

// Opens a list's reader as every reader of lists opens it, reading no more of a line than
// the layout's longest. Nothing when it opened; else the result of the input, its failure
// reported: unreadable, or refused as bad input when it is the file standard output writes
// to (`merge l.txt > l.txt`: the shell emptied the list before netsift started, and an
// answer of nothing would replace it) or when it is a packet capture, found by its first
// bytes as the readers of captures find it.
std::optional<EntryReadResult> open_list(CommandContext& context, LineReader& reader, const ListLayout& layout);

// Reads every line of an open reader, calling add(const ListedEntry&) for each entry. A
// bad line is reported as "netsift: NAME:LINE: REASON", counted and skipped; a failed
// read is reported as "netsift: NAME: REASON".
template <class Add>
EntryReadResult for_each_entry_in_open_list(CommandContext& context, LineReader& reader, const ListLayout& layout,
                                            Add&& add);

// Opens the path ("-" for standard input) and reads it as above; a file that cannot be
// opened is reported as "netsift: PATH: REASON".
template <class Add>
EntryReadResult for_each_entry_in_list(CommandContext& context, std::string_view path, const ListLayout& layout,
                                       Add&& add);

// Threads to read lists on: the engine and, for each of its pieces under way, what the
// piece added and refused, taken in the input's order.
class EntryThreads {
public:
    explicit EntryThreads(unsigned threads);
    ~EntryThreads();

private:
    friend EntryReadResult read_list_into_set(CommandContext&, std::string_view, const ListLayout&, RangeSetBuilder&,
                                              EntryThreads*);
    friend EntryReadResult read_list_into_entry_list(CommandContext&, std::string_view, const ListLayout&,
                                                     EntryList&, EntryThreads*);
    struct Piece;

    // Reads the open list's pieces on the threads: keep(piece, LineEntry) for each entry
    // on the piece's thread, then, the pieces taken in the list's order, its messages told
    // and take(piece, lines before it).
    template <class Keep, class Take>
    EntryReadResult read(CommandContext& context, LineReader& reader, const ListLayout& layout, Keep&& keep,
                         Take&& take);

    std::unique_ptr<ParallelLines> engine_;
    std::vector<Piece> pieces_;
};

// Reads each of the lists as for_each_entry_in_list does, calling add(list, entry) with the
// list's index among them; their names, as their readers tell them, go to `names`.
template <class Add>
EntryReadResult for_each_entry_in_lists(CommandContext& context, std::span<const std::string_view> paths,
                                        const ListLayout& layout, std::vector<std::string>& names, Add&& add);

// Opens the path and adds every entry in it to `set`, as for_each_entry_in_list reads them,
// on the engine of `threads`, or without (nullptr) on an engine of one thread, one piece at
// a time on the calling one: the same set and the same messages whatever the threads; the
// set's joins on the way are sorted on the threads too.
EntryReadResult read_list_into_set(CommandContext& context, std::string_view path, const ListLayout& layout,
                                   RangeSetBuilder& set, EntryThreads* threads = nullptr);

// Opens the path, names it among the lists of `entries` as its reader names it, and adds
// every entry in it, as for_each_entry_in_list reads them, in the order of the list: its
// text, its own label (append_own_label's) and its line, on the threads as the set above:
// the same entries in the same order, and the same messages, whatever the threads.
EntryReadResult read_list_into_entry_list(CommandContext& context, std::string_view path, const ListLayout& layout,
                                          EntryList& entries, EntryThreads* threads = nullptr);

// Reads each of the lists into the set or the entries as the two above read one.
EntryReadResult read_lists_into_set(CommandContext& context, std::span<const std::string_view> paths,
                                    const ListLayout& layout, RangeSetBuilder& set, EntryThreads* threads = nullptr);
EntryReadResult read_lists_into_entry_list(CommandContext& context, std::span<const std::string_view> paths,
                                           const ListLayout& layout, EntryList& entries,
                                           EntryThreads* threads = nullptr);

namespace list_files_detail {

EntryReadResult finish(CommandContext& context, const LineReader& reader, EntryReadResult result);

// When the open input is a MaxMind DB file, reads its networks instead of lines, each as a
// line whose entry is the network and whose label is its record's (the layout's
// record_label), numbered from 1 as lines are: visit(range, line, number) for each. True,
// with the result, when the input was such a file or could not be looked at.
using MmdbVisit = std::function<void(const AddressRange&, const EntryLine&, std::uint64_t)>;
bool read_if_mmdb(CommandContext& context, LineReader& reader, const LineLayout& layout, const MmdbVisit& visit,
                  EntryReadResult& result);

}  // namespace list_files_detail

template <class Add>
EntryReadResult for_each_entry_in_open_list(CommandContext& context, LineReader& reader, const ListLayout& layout,
                                            Add&& add) {
    EntryReadResult result;
    auto visit = [&](const AddressRange& range, const EntryLine& line, std::uint64_t number) {
        LineEntry entry(range, line.entry, line.written, &line);
        add(ListedEntry{range, line.written, line, number, entry});
    };
    if (list_files_detail::read_if_mmdb(context, reader, layout.lines, visit, result)) return result;
    std::string_view line;
    ListLineReader lines(layout);
    while (reader.next(line)) {
        if (reader.line_number() == 1) line = without_byte_order_mark(line);
        switch (lines.read(line, reader.cut())) {
        case ListLineReader::Result::none:
            continue;
        case ListLineReader::Result::entries:
            for (const LineEntry& entry : lines.entries()) {
                add(ListedEntry{entry.range, entry.written, *entry.line, reader.line_number(), entry});
            }
            continue;
        case ListLineReader::Result::bad:
            ++result.bad_lines;
            context.report_line(reader.name(), reader.line_number(), lines.reason());
            continue;
        }
    }
    return list_files_detail::finish(context, reader, result);
}

template <class Add>
EntryReadResult for_each_entry_in_list(CommandContext& context, std::string_view path, const ListLayout& layout,
                                       Add&& add) {
    LineReader reader(context.files, path);
    if (auto failed = open_list(context, reader, layout)) return *failed;
    return for_each_entry_in_open_list(context, reader, layout, add);
}

template <class Add>
EntryReadResult for_each_entry_in_lists(CommandContext& context, std::span<const std::string_view> paths,
                                        const ListLayout& layout, std::vector<std::string>& names, Add&& add) {
    EntryReadResult read;
    for (std::string_view path : paths) {
        auto list = static_cast<std::uint32_t>(names.size());
        names.emplace_back(input_name(path));
        read.take(for_each_entry_in_list(context, path, layout, [&](const ListedEntry& entry) { add(list, entry); }));
    }
    return read;
}

}  // namespace netsift
